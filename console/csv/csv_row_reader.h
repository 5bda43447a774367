#pragma once
// Reads rows of a UTF-8 CSV file (RFC 4180) into host rows, a bounded batch at
// a time; a CsvDialect gives another separator, quote, missing-value text,
// decimal comma, encoding or lines to skip before the header.
//
// The header line names the columns (or the dialect's list does, when the
// input has none or it is to be replaced); a name ending in ":int" is an
// integer column, ":float" a floating-point one, ":date(FORMAT)",
// ":time(FORMAT)" or ":timestamp(FORMAT)" a date or time given as text,
// ":text" or no suffix a text column, and the suffix is not part of the name. An empty unquoted
// field is a missing value, a quoted "" the empty text. Integer fields take 0 to 4294967294 in
// decimal digits, float fields a finite decimal number. A header name with
// another suffix after its last colon is refused. Anything else, broken
// quoting, a record with another number of fields than the header and text
// that is not UTF-8 stop the reader with a message naming the line (lines are
// counted by their line feeds, from 1) and the column; after a fault of one
// record the caller may skip it and read on (skipBadRecord).
#include <QIODevice>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/csv/csv_column_spec.h"
#include "console/csv/csv_dialect.h"
#include "host/meta_info.h"

class OneRow;

class CsvRowReader {
public:
    // A date or time column is a text column whose values the reader turns
    // into ANSI text.
    using Column = CsvColumnSpec;
    enum class Status { row, end, failed };

    explicit CsvRowReader(const CsvDialect& dialect = CsvDialect());
    ~CsvRowReader();
    CsvRowReader(const CsvRowReader&) = delete;
    CsvRowReader& operator=(const CsvRowReader&) = delete;

    // Opens the file and reads its header line. `sourceName` (the path, or
    // what open() is given) starts every message.
    bool open(const QString& path, QString* error);
    // Reads from an opened device instead, taking ownership of it.
    bool open(std::unique_ptr<QIODevice> device, const QString& sourceName, QString* error);
    void close();

    const std::vector<Column>& columns() const;
    // Text columns (by name, any case) whose cells become numbers in the
    // load; under the decimal comma their ',' is read as the decimal
    // separator. Called after open.
    void setNumericTextColumns(const QStringList& names);
    // Gives `row` the columns' names and types and no cells.
    void setUpRow(OneRow& row) const;
    // Fills a row set up by setUpRow with the next record's cells.
    Status readRow(OneRow& row);
    // The reason of the last `failed`, naming the source, the line and the column.
    const QString& errorText() const;
    // What helps with the last fault (the line to look at, the option that
    // reads such input); empty when nothing in particular does.
    const QString& faultHint() const;
    // Line on which the record last read begins.
    int64_t lastLine() const;
    // True when the last `failed` was one record's fault (a value its
    // column's type cannot hold, another number of fields than the header,
    // text that is not UTF-8), after which the records behind it can be read.
    bool lastFaultIsBadRecord() const;
    // Forgets such a fault, so that readRow goes on with the next record;
    // false (and nothing changes) after any other fault.
    bool skipBadRecord();
    // The record of the last bad-record fault as one CSV line without its
    // line end, bytes as the file has them.
    const std::string& lastRecordText() const;
    // Called before every read of the input, each of which may wait for
    // bytes that have not come (a pipe's): the host's point where no further
    // row is at hand. Kept across open and close.
    void setBeforeRead(std::function<void()> call) { beforeRead = std::move(call); }
    // Bytes taken from the input so far, and its size (-1 when unknown, as
    // for a pipe), for progress.
    int64_t bytesRead() const;
    int64_t totalBytes() const;
    // Text values read so far that end in a blank, which a load into
    // FastLoad's CHAR fields does not keep.
    int64_t valuesWithTrailingBlanks() const;
    // Bytes 0x80 to 0x9F read under --encoding latin-1, control characters
    // there, which Windows-1252 makes the euro sign, quotes and dashes.
    int64_t latin1ControlBytes() const;

private:
    CsvDialect dialect;
    std::function<void()> beforeRead;
    QString openHint;  // the hint of a failed open
    struct Impl;
    std::unique_ptr<Impl> impl;
};
