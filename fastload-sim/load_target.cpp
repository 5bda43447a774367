#include "fastload-sim/load_target.h"

#include "fastload-sim/error_codes.h"
#include "fastload-sim/text_utils.h"
#include "fastload-sim/value_conversion.h"

namespace fastloadsim {

namespace {

std::string parameter(int column) { return "?" + std::to_string(column + 1); }

std::string insertSql(const TableDef& table) {
    std::string sql = "INSERT INTO " + quoteIdentifier(table.sqliteName) + " VALUES (";
    for (size_t i = 0; i < table.columns.size(); ++i)
        sql += (i > 0 ? ", " : "") + parameter(static_cast<int>(i));
    return sql + ")";
}

}  // namespace

LoadTarget::LoadTarget(SqliteDatabase& db, const TableDef& targetTable, const TableDef& errorTable1,
                       const TableDef& errorTable2, RecordLayout recordLayout,
                       std::vector<ColumnSource> columnSources)
    : target(targetTable), layout(std::move(recordLayout)), sources(std::move(columnSources)) {
    for (size_t i = 0; i < target.columns.size(); ++i) allColumns.push_back(static_cast<int>(i));
    indexColumns = target.indexColumns;
    // FastLoad drops whole-row duplicates in SET and MULTISET tables alike;
    // a table without primary index keeps them. With a unique index the one
    // row of the same index value tells both: the same row, or a violation.
    checkUniqueIndex = target.indexKind == IndexKind::uniquePrimary;
    checkDuplicates = target.indexKind == IndexKind::primary;

    insertRow = db.prepare(insertSql(target));
    insertErrorTable2 = db.prepare(insertSql(errorTable2));
    insertErrorTable1 = db.prepare("INSERT INTO " + quoteIdentifier(errorTable1.sqliteName) +
                                   " (ErrorCode, ErrorFieldName, DataParcel) VALUES (?1, ?2, ?3)");
    // The primary index columns are compared as the index compares them
    // (without case for NOT CASESPECIFIC text), so that the index finds the
    // candidates.
    std::string indexMatch;
    for (int c : indexColumns)
        indexMatch += (indexMatch.empty() ? "" : " AND ") +
                      quoteIdentifier(target.columns[static_cast<size_t>(c)].name) + " IS " +
                      parameter(c);
    if (checkDuplicates) {
        // Then every column exactly.
        std::string where = indexMatch;
        for (int c : allColumns) {
            const ColumnDef& column = target.columns[static_cast<size_t>(c)];
            where += (where.empty() ? "" : " AND ") + quoteIdentifier(column.name) + " IS " +
                     parameter(c) + (isTextKind(column.type.kind) ? " COLLATE BINARY" : "");
        }
        findDuplicate = db.prepare("SELECT 1 FROM " + quoteIdentifier(target.sqliteName) +
                                   " WHERE " + where + " LIMIT 1");
    }
    if (checkUniqueIndex) {
        std::string columns;
        for (int c : allColumns)
            columns += (columns.empty() ? "" : ", ") +
                       quoteIdentifier(target.columns[static_cast<size_t>(c)].name);
        findIndexValue =
            db.prepare("SELECT " + columns + " FROM " + quoteIdentifier(target.sqliteName) +
                       " WHERE " + indexMatch + " LIMIT 1");
    }
    values.resize(target.columns.size());
}

void LoadTarget::bindRow(PreparedStatement& statement, const std::vector<int>& columns) {
    for (int c : columns) statement.bind(c + 1, values[static_cast<size_t>(c)]);
}

void LoadTarget::recordError(int code, const std::string* fieldName, const uint8_t* record,
                             size_t length) {
    insertErrorTable1.bindInteger(1, code);
    if (fieldName != nullptr)
        insertErrorTable1.bindText(2, *fieldName);
    else
        insertErrorTable1.bindNull(2);
    insertErrorTable1.bindBlob(3, record, length);
    insertErrorTable1.run();
    ++totals.errorTable1;
}

void LoadTarget::apply(const uint8_t* record, size_t length) {
    ++totals.read;
    if (!splitRecord(layout, record, length, &slices)) {
        ++totals.rejected;
        recordError(errorRecordLayout, nullptr, record, length);
        return;
    }
    for (SqlValue& v : values) v = SqlValue::makeNull();
    for (const ColumnSource& s : sources) {
        const FieldDef& field = layout.fields[static_cast<size_t>(s.field)];
        const int code = convertField(field, slices[static_cast<size_t>(s.field)],
                                      target.columns[static_cast<size_t>(s.column)],
                                      &values[static_cast<size_t>(s.column)]);
        if (code != noError) {
            recordError(code, &field.name, record, length);
            return;
        }
    }
    if (checkDuplicates) {
        bindRow(findDuplicate, allColumns);
        const bool found = findDuplicate.step();
        findDuplicate.reset();
        if (found) {
            ++totals.duplicates;
            return;
        }
    }
    if (checkUniqueIndex) {
        bindRow(findIndexValue, indexColumns);
        const bool taken = findIndexValue.step();
        bool sameRow = taken;
        for (size_t c = 0; sameRow && c < values.size(); ++c)
            sameRow = findIndexValue.columnEquals(static_cast<int>(c), values[c]);
        findIndexValue.reset();
        if (sameRow) {
            ++totals.duplicates;
            return;
        }
        if (taken) {
            bindRow(insertErrorTable2, allColumns);
            insertErrorTable2.run();
            ++totals.errorTable2;
            return;
        }
    }
    bindRow(insertRow, allColumns);
    insertRow.run();
    ++totals.inserted;
}

}  // namespace fastloadsim
