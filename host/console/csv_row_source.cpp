#include "host/console/csv_row_source.h"

CsvRowSource::CsvRowSource(CsvRowReader& reader) : reader(reader) {
    reader.setUpRow(rows[0]);
    reader.setUpRow(rows[1]);
}

bool CsvRowSource::prefetch() {
    if (pending) return true;
    if (atEnd || readFailed) return false;
    switch (reader.readRow(rows[1 - current])) {
        case CsvRowReader::Status::row:
            pending = true;
            return true;
        case CsvRowReader::Status::end:
            atEnd = true;
            return false;
        case CsvRowReader::Status::failed:
            readFailed = true;
            return false;
    }
    return false;
}

OneRow* CsvRowSource::nextRow() {
    if (!prefetch()) {
        if (readFailed && onFailure) {
            onFailure();
            onFailure = nullptr;
        }
        return nullptr;
    }
    pending = false;
    current = 1 - current;
    ++handedOut;
    return &rows[current];
}
