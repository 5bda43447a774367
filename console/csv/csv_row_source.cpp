/*
 * Stays one row ahead of the host with two row buffers: `current` is the one handed out, the other
 * is filled by prefetch(), and nextRow() swaps them. Bad records are dealt with inside
 * prefetch()'s loop, so callers see a row, the end or a failure, and the last two are final.
 */
#include "console/csv/csv_row_source.h"

CsvRowSource::CsvRowSource(CsvRowReader& reader) : reader(reader) {
    // The reader must have its columns by now, and it must outlive this object, which keeps a
    // reference.
    reader.setUpRow(rows[0]);
    reader.setUpRow(rows[1]);
}

bool CsvRowSource::prefetch() {
    if (pending) return true;
    if (atEnd || readFailed) return false;
    for (;;) {
        switch (reader.readRow(rows[1 - current])) {
            case CsvRowReader::Status::row:
                lines[1 - current] = reader.lastLine();
                pending = true;
                return true;
            case CsvRowReader::Status::end:
                atEnd = true;
                return false;
            case CsvRowReader::Status::failed:
                if (skipBadRow()) continue;
                readFailed = true;
                return false;
        }
        return false;
    }
}

void CsvRowSource::setBadRowPolicy(int64_t maximum, BadRowHandler handler) {
    maxBadRows = maximum;
    onBadRow = std::move(handler);
}

// The handler sees a bad row before it is counted, so with a maximum of 2 it also gets the third,
// which then fails the input. With a maximum of 0 `error` stays empty and errorText() gives the
// reader's own reason.
bool CsvRowSource::skipBadRow() {
    if (!reader.lastFaultIsBadRecord()) return false;
    const QString reason = reader.errorText();
    QString failure;
    if (onBadRow && !onBadRow(reader.lastLine(), reason, reader.lastRecordText(), &failure)) {
        error = failure;
        return false;
    }
    if (++skipped > maxBadRows) {
        if (maxBadRows > 0) {
            error =
                reason + QStringLiteral("\nthat is bad row %1, more than --max-bad-rows %2 allows")
                             .arg(skipped)
                             .arg(maxBadRows);
            limitExceeded = true;
        }
        return false;
    }
    return reader.skipBadRecord();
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

int64_t CsvRowSource::lineOfRow(int64_t n) const {
    if (n == handedOut && n > 0) return lines[current];
    if (n == handedOut + 1 && pending) return lines[1 - current];
    return -1;
}
