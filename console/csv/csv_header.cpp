/*
 * Builds the column list from the header line or from the dialect's list, and derives from it the
 * per-column arrays that the cell conversion indexes by column. Both sources go through
 * parseColumnSpec() and end in setUpTypes(), which keeps the arrays as long as the list. Faults do
 * not stop the work: the first is kept for fault() and the remaining columns are still added, so
 * the caller has to look there after reading.
 */
#include "console/csv/csv_header.h"

#include "console/csv/csv_read_errors.h"
#include "host/one_row.h"

CsvHeader::CsvHeader(const CsvDialect& dialect, const QString& source)
    : dialect(dialect), source(source) {}

size_t CsvHeader::read(const CsvRecordBatch& batch, size_t first, size_t count,
                       const QString& separatorHint) {
    // The list given in its place: the header line is only skipped.
    if (!dialect.columns.isEmpty()) return useColumnList();
    for (size_t j = 0; j < count; ++j) {
        const CsvRecordBatch::Field& f = batch.field(first + j);
        QString text;
        if (!decodeText(batch, f, &text)) {
            if (firstFault.isEmpty()) firstFault = csverrors::headerNotUtf8(source, f.line, j);
            // The empty text parses as a nameless text column, so the column count still matches
            // the fields.
            text.clear();
        }
        Column column;
        QString problem;
        // The parse stands before the test for an earlier fault because it also fills the column;
        // the other way round, columns after a fault would stay unparsed.
        if (!parseColumnSpec(text, &column, &problem) && firstFault.isEmpty())
            firstFault =
                csverrors::headerColumnRefused(source, f.line, j, text, problem, separatorHint);
        list.push_back(column);
    }
    setUpTypes();
    return list.size();
}

size_t CsvHeader::useColumnList() {
    // A repeated call, such as one from read() after a direct one, replaces the columns instead of
    // doubling them.
    list.clear();
    for (const QString& entry : dialect.columns) {
        Column column;
        QString problem;
        if (!parseColumnSpec(entry, &column, &problem) && firstFault.isEmpty())
            firstFault = csverrors::columnListRefused(problem);
        list.push_back(column);
    }
    setUpTypes();
    return list.size();
}

void CsvHeader::setUpTypes() {
    // The flags start at 0 here, so setNumericTextColumns() has to be called after the columns are
    // read.
    numeric.assign(list.size(), 0);
    cellTypes.clear();
    for (const Column& c : list) cellTypes.push_back(c.temporal ? temporalType : c.meta.type);
}

// UTF-8 to UTF-16; false when the bytes are not UTF-8.
bool CsvHeader::decodeText(const CsvRecordBatch& batch, const CsvRecordBatch::Field& f,
                           QString* text) {
    // A missing field leaves the text as the caller passed it, here empty.
    if (f.missing) return true;
    const QByteArrayView bytes(batch.bytesOf(f), static_cast<qsizetype>(f.length));
    units.resize(static_cast<size_t>(decoder.requiredSpace(bytes.size())) + 1);
    // Clears the error of an earlier field, which hasError() would otherwise report for this one.
    decoder.resetState();
    const QChar* end = decoder.appendToBuffer(units.data(), bytes);
    if (decoder.hasError()) return false;
    *text = QString(units.data(), static_cast<qsizetype>(end - units.data()));
    return true;
}

void CsvHeader::setNumericTextColumns(const QStringList& names) {
    numeric.assign(list.size(), 0);
    for (size_t j = 0; j < list.size(); ++j)
        numeric[j] = list[j].meta.type == MetaInfo::Text &&
                     names.contains(list[j].name, Qt::CaseInsensitive);
}

void CsvHeader::setUpRow(OneRow& row) const {
    row.setNumberOfColumns(static_cast<int>(list.size()));
    for (size_t j = 0; j < list.size(); ++j) {
        row.setColName(static_cast<int>(j), list[j].name);
        // A date or time column goes to the row as Text; temporalType stays within cellTypes.
        row.setMetaType(static_cast<int>(j), list[j].meta);
    }
}
