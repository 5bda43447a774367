#include "console/csv/csv_row_reader.h"

#include <QFile>
#include <QStringList>
#include <new>

#include "console/csv/csv_cell_conversion.h"
#include "console/csv/csv_header.h"
#include "console/csv/csv_input_chunks.h"
#include "console/csv/csv_read_errors.h"
#include "console/csv/csv_record_batch.h"
#include "console/csv/csv_record_text.h"
#include "host/one_row.h"

// The stages, each a part of its own, and the faults they meet: a fault of
// the input (its bytes, its quoting) comes after the records read before it,
// one record's fault stops the reader until skipBadRecord, and memory that
// runs out stops it for good.
struct CsvRowReader::Impl {
    Impl(const CsvDialect& dialect, std::unique_ptr<QIODevice> device, const QString& sourceName)
        : dialect(dialect),
          source(sourceName),
          input(this->dialect, std::move(device), source),
          header(this->dialect, source),
          batch(this->dialect, takeHeader, this),
          cells(this->dialect, header, source) {}

    // Declared first: the parts below borrow them.
    const CsvDialect dialect;
    const QString source;
    CsvInputChunks input;
    CsvHeader header;
    CsvRecordBatch batch;
    CsvCellConversion cells;

    bool endOfInput = false;
    bool parseFailed = false;  // the records before the fault are still served
    bool failedForGood = false;
    bool badRecord = false;  // the fault is one record's, not the file's
    std::string lastRecordText;
    QString pendingError;
    QString error;
    QString hint;
    int64_t lastLine = 0;

    static size_t takeHeader(const CsvRecordBatch& batch, size_t first, size_t count, void* self) {
        Impl& d = *static_cast<Impl*>(self);
        return d.header.read(batch, first, count, d.input.separatorHint());
    }

    bool fillRecords();
    bool parseNextChunk();
    void finishInput();
    Status readRecord(OneRow& row);
    void refuseFieldCount(const CsvRecordBatch::Record& record);

    void failParse(const QString& why, const QString& helps = QString()) {
        parseFailed = true;
        pendingError = why;
        hint = helps;
    }
    void failParseOutOfMemory() {
        failParse(csverrors::outOfMemory(source, batch.openRecordLine()));
    }
    void fail(const QString& why) {
        error = why;
        failedForGood = true;
    }
    // A record the host cannot take; the records after it can still be read.
    // The hint names the line the message names: a value after a quoted
    // line break is on a later line than its record's first.
    void failRecord(int64_t atLine, const QString& why) {
        badRecord = true;
        hint = csverrors::badRecordHint(atLine, source, why);
        fail(why);
    }
};

// True when a complete record waits; false at the end of input or on a fault.
bool CsvRowReader::Impl::fillRecords() {
    while (!batch.hasRecord()) {
        if (parseFailed || endOfInput) return false;
        try {
            batch.compact();
        } catch (const std::bad_alloc&) {
            failParseOutOfMemory();
            return false;
        }
        if (!parseNextChunk()) return false;
    }
    return true;
}

// False on a fault of the input.
bool CsvRowReader::Impl::parseNextChunk() {
    const char* bytes = nullptr;
    size_t length = 0;
    switch (input.next(&bytes, &length)) {
        case CsvInputChunks::Next::end:
            finishInput();
            return true;
        case CsvInputChunks::Next::failed:
            if (input.fault().outOfMemory)
                failParseOutOfMemory();
            else
                failParse(input.fault().message, input.fault().hint);
            return false;
        case CsvInputChunks::Next::bytes:
            break;
    }
    switch (batch.parse(bytes, length)) {
        case CsvRecordBatch::Parsed::whole:
            return true;
        case CsvRecordBatch::Parsed::outOfMemory:
            failParseOutOfMemory();
            return true;
        case CsvRecordBatch::Parsed::brokenQuoting: {
            const int64_t atLine = batch.brokenQuotingLine();
            failParse(csverrors::brokenQuoting(source, atLine, dialect.quote, dialect.separator,
                                               input.separatorHint()),
                      csverrors::quotingHint(source, atLine));
            return true;
        }
    }
    return true;
}

// At the end of the input: what the transcoder or the tokenizer still holds
// must be whole.
void CsvRowReader::Impl::finishInput() {
    endOfInput = true;
    if (!input.finish()) {
        failParse(input.fault().message);
        return;
    }
    switch (batch.finish()) {
        case CsvRecordBatch::Finished::whole:
            break;
        case CsvRecordBatch::Finished::quoteOpen: {
            const int64_t atLine = batch.openRecordLine();
            failParse(csverrors::quoteNotClosed(source, atLine),
                      csverrors::quotingHint(source, atLine));
            break;
        }
        case CsvRecordBatch::Finished::outOfMemory:
            failParseOutOfMemory();
            break;
    }
}

CsvRowReader::Status CsvRowReader::Impl::readRecord(OneRow& row) {
    if (!fillRecords()) {
        if (!parseFailed) return Status::end;
        fail(pendingError);
        return Status::failed;
    }
    const CsvRecordBatch::Record& record = batch.takeRecord();
    lastLine = record.line;
    if (record.fieldCount != header.columns().size()) {
        lastRecordText = csvRecordText(batch, record, dialect);
        refuseFieldCount(record);
        return Status::failed;
    }
    if (!cells.convertRecord(batch, record, row)) {
        failRecord(cells.faultLine(), cells.faultText());
        lastRecordText = csvRecordText(batch, record, dialect);
        return Status::failed;
    }
    return Status::row;
}

void CsvRowReader::Impl::refuseFieldCount(const CsvRecordBatch::Record& record) {
    const std::vector<Column>& columns = header.columns();
    failRecord(record.line, csverrors::fieldCountDiffers(
                                csverrors::place(source, record.line), record.fieldCount,
                                !dialect.columns.isEmpty(), columns.size()));
    // A header of one column that holds another common separator: the file
    // is read with the wrong one, and skipping rows will not help.
    if (columns.size() == 1 && record.fieldCount > 1 && dialect.columns.isEmpty()) {
        const QString better = csverrors::oneColumnHeaderHint(
            columns[0].headerText, dialect.separator, record.line, source);
        if (!better.isEmpty()) hint = better;
    }
}

CsvRowReader::CsvRowReader(const CsvDialect& dialect) : dialect(dialect) {}

CsvRowReader::~CsvRowReader() { close(); }

bool CsvRowReader::open(const QString& path, QString* error) {
    auto file = std::make_unique<QFile>(path);
    const bool opened = path == QLatin1String("-") ? file->open(stdin, QIODevice::ReadOnly)
                                                   : file->open(QIODevice::ReadOnly);
    if (!opened) {
        if (error) *error = csverrors::cannotOpen(path, file->errorString());
        return false;
    }
    return open(std::move(file), path, error);
}

bool CsvRowReader::open(std::unique_ptr<QIODevice> device, const QString& sourceName,
                        QString* error) {
    close();
    openHint.clear();
    impl = std::make_unique<Impl>(dialect, std::move(device), sourceName);
    impl->input.callBeforeEachRead(&beforeRead);
    if (!dialect.header) impl->batch.headerKnown(impl->header.useColumnList());

    // Reads on until the first record after the header, the end or a fault.
    impl->fillRecords();
    QString why;
    if (!impl->batch.headerRead())
        why = impl->parseFailed ? impl->pendingError
                                : csverrors::noHeaderLine(sourceName, dialect.skipLines);
    else if (!impl->header.fault().isEmpty())
        why = impl->header.fault();
    if (why.isEmpty()) return true;
    if (error) *error = why;
    // A fault of the records read ahead is not the header's.
    openHint = !impl->batch.headerRead() ? impl->hint
               : impl->input.separatorHint().isEmpty()
                   ? QString()
                   : csverrors::quotingHint(sourceName, 1 + dialect.skipLines);
    close();
    return false;
}

void CsvRowReader::close() {
    if (!impl) return;
    impl->input.closeDevice();
    impl.reset();
}

const std::vector<CsvRowReader::Column>& CsvRowReader::columns() const {
    static const std::vector<Column> none;
    return impl ? impl->header.columns() : none;
}

void CsvRowReader::setNumericTextColumns(const QStringList& names) {
    if (impl) impl->header.setNumericTextColumns(names);
}

void CsvRowReader::setUpRow(OneRow& row) const {
    if (impl) {
        impl->header.setUpRow(row);
        return;
    }
    row.setNumberOfColumns(0);
}

CsvRowReader::Status CsvRowReader::readRow(OneRow& row) {
    if (!impl) return Status::end;
    Impl& d = *impl;
    if (d.failedForGood) return Status::failed;
    try {
        return d.readRecord(row);
    } catch (const std::bad_alloc&) {
        // A field too long for what memory is left (its cell, or its
        // record's text for the rejects file): a stop, not one bad record.
        d.badRecord = false;
        d.hint.clear();
        d.lastRecordText.clear();
        d.lastRecordText.shrink_to_fit();
        d.fail(csverrors::outOfMemory(d.source, d.lastLine));
        return Status::failed;
    }
}

bool CsvRowReader::lastFaultIsBadRecord() const {
    return impl && impl->failedForGood && impl->badRecord;
}

bool CsvRowReader::skipBadRecord() {
    if (!lastFaultIsBadRecord()) return false;
    impl->failedForGood = false;
    impl->badRecord = false;
    return true;
}

const std::string& CsvRowReader::lastRecordText() const {
    static const std::string none;
    return impl ? impl->lastRecordText : none;
}

int64_t CsvRowReader::bytesRead() const { return impl ? impl->input.bytesRead() : 0; }

int64_t CsvRowReader::totalBytes() const { return impl ? impl->input.totalBytes() : -1; }

int64_t CsvRowReader::valuesWithTrailingBlanks() const {
    return impl ? impl->cells.valuesWithTrailingBlanks() : 0;
}

int64_t CsvRowReader::latin1ControlBytes() const {
    return impl ? impl->input.latin1ControlBytes() : 0;
}

const QString& CsvRowReader::faultHint() const { return impl ? impl->hint : openHint; }

const QString& CsvRowReader::errorText() const {
    static const QString none;
    return impl ? impl->error : none;
}

int64_t CsvRowReader::lastLine() const { return impl ? impl->lastLine : 0; }
