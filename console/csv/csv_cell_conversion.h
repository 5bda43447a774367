#pragma once
// The CSV reader's fourth stage: a record's fields into the host cells of
// their columns' types: integers, floating-point numbers (under the decimal
// comma too), text (a text column that is a number for the load with its
// decimal comma made a point), dates and times as ANSI text, the grouping
// character (--thousands) removed from numbers first.
//
// The common cases are read in a few instructions per cell; every other
// case, faults included, takes the long way, which has the last word.
#include <QString>
#include <QStringDecoder>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/csv/csv_dialect.h"
#include "console/csv/csv_header.h"
#include "console/csv/csv_record_batch.h"

class OneRow;

class CsvCellConversion {
public:
    // Borrows the header and the source name for its lifetime.
    CsvCellConversion(const CsvDialect& dialect, const CsvHeader& header, const QString& source);
    CsvCellConversion(const CsvCellConversion&) = delete;
    CsvCellConversion& operator=(const CsvCellConversion&) = delete;

    // The record's fields, as many as the header has columns, into the cells
    // of `row`; false at the first that cannot become its cell, with the
    // reason and its line in faultText() and faultLine().
    bool convertRecord(const CsvRecordBatch& batch, const CsvRecordBatch::Record& record,
                       OneRow& row);
    const QString& faultText() const { return fault; }
    // The field's line: after a quoted line break, later than its record's.
    int64_t faultLine() const { return faultAt; }
    // Text values read so far that end in a blank.
    int64_t valuesWithTrailingBlanks() const { return trailingBlanks; }

private:
    bool convertField(const CsvRecordBatch& batch, const CsvRecordBatch::Field& f, size_t j,
                      int type, uint8_t numeric, OneRow& row);
    bool setCommonText(const char* begin, size_t length, size_t j, uint8_t numeric, OneRow& row);
    bool convertFieldFully(const CsvRecordBatch& batch, const CsvRecordBatch::Field& f, size_t j,
                           OneRow& row);
    // A field's bytes where they lie, or as the long way has rewritten them.
    struct Value {
        const char* bytes;
        size_t length;
        int64_t line;
    };
    bool convertTemporal(const Value& v, size_t j, OneRow& row);
    bool convertInteger(const Value& v, size_t j, OneRow& row);
    bool convertFloat(const Value& v, size_t j, OneRow& row);
    bool convertText(const Value& v, size_t j, OneRow& row);
    bool fail(int64_t line, const QString& why);
    QString place(int64_t line, size_t j) const;

    const CsvDialect dialect;  // a copy: read per cell, one load away
    const CsvHeader& header;
    const QString& source;
    QStringDecoder decoder{QStringDecoder::Utf8, QStringConverter::Flag::Stateless |
                                                     QStringConverter::Flag::ConvertInitialBom};
    std::string scratch;       // a numeric text with its decimal comma replaced
    std::string ungrouped;     // a number without its grouping characters
    std::string temporalText;  // a date or time in ANSI form
    int64_t trailingBlanks = 0;
    QString fault;
    int64_t faultAt = 0;
};
