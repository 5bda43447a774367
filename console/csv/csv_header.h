#pragma once
// The CSV reader's third stage: the columns, their names and types, from the
// header line or from --columns in its place, and their match to the action:
// the text columns (by name) whose cells become numbers in the load. It also
// lays out the per-column facts that the cell conversion reads per cell.
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/csv/csv_column_spec.h"
#include "console/csv/csv_dialect.h"
#include "console/csv/csv_record_batch.h"

class OneRow;

class CsvHeader {
public:
    using Column = CsvColumnSpec;
    // The per-cell type of a date or time column, beside MetaInfo's.
    static constexpr int temporalType = -2;

    CsvHeader(const CsvDialect& dialect, const QString& source);
    CsvHeader(const CsvHeader&) = delete;
    CsvHeader& operator=(const CsvHeader&) = delete;

    // The header line's fields [first, first + count) of `batch`; with
    // --columns the line is only skipped. `separatorHint` ends a message
    // about a column. Answers the number of columns.
    size_t read(const CsvRecordBatch& batch, size_t first, size_t count,
                const QString& separatorHint);
    // The columns of --columns, checked as the command line was read.
    size_t useColumnList();
    // The first fault of the header or the list, naming where it is; empty
    // when there is none.
    const QString& fault() const { return firstFault; }

    const std::vector<Column>& columns() const { return list; }
    // Text columns (by name, any case) whose cells become numbers in the load.
    void setNumericTextColumns(const QStringList& names);
    // Gives `row` the columns' names and types and no cells.
    void setUpRow(OneRow& row) const;

    // Per column, for the per-cell loop, apart from the names so that it
    // reads a few bytes: its type (MetaInfo's, or temporalType), and whether
    // a text cell becomes a number.
    const std::vector<int>& types() const { return cellTypes; }
    const std::vector<uint8_t>& numericText() const { return numeric; }

private:
    void setUpTypes();
    bool decodeText(const CsvRecordBatch& batch, const CsvRecordBatch::Field& f, QString* text);

    const CsvDialect& dialect;
    const QString& source;
    std::vector<Column> list;
    std::vector<int> cellTypes;
    std::vector<uint8_t> numeric;
    QString firstFault;
    QStringDecoder decoder{QStringDecoder::Utf8, QStringConverter::Flag::Stateless |
                                                     QStringConverter::Flag::ConvertInitialBom};
    std::vector<QChar> units;
};
