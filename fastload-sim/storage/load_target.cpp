#include "fastload-sim/storage/load_target.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "fastload-sim/error_codes.h"
#include "fastload-sim/text_utils.h"
#include "fastload-sim/values/value_conversion.h"

namespace fastloadsim {

namespace {

// SQLite's work per statement (the program's start, its reset, the
// bindings' release) is shared by the rows of one statement: 64 rows take
// about 5 % less time a row than 16, more gain little more (SQLite's
// per-row work dominates), and the parameters of one statement are bounded.
constexpr size_t preferredBatchRows = 64;

// A little-endian two's complement integer of N bytes, as the converters
// read it.
template <size_t N>
int64_t readSignedOf(const uint8_t* p) {
    uint64_t v = 0;
    for (size_t i = 0; i < N; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
    if (N < 8 && (v & (uint64_t{1} << (8 * N - 1))) != 0) v |= ~uint64_t{0} << (8 * N % 64);
    return static_cast<int64_t>(v);
}

double readDouble(const uint8_t* p) {
    uint64_t bits = 0;
    for (size_t i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(p[i]) << (8 * i);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

std::string parameter(size_t number) { return "?" + std::to_string(number); }

std::string insertSql(const TableDef& table, size_t rows) {
    std::string sql = "INSERT INTO " + quoteIdentifier(table.sqliteName) + " VALUES ";
    const size_t n = table.columns.size();
    for (size_t r = 0; r < rows; ++r) {
        sql += r > 0 ? ", (" : "(";
        for (size_t i = 0; i < n; ++i) sql += (i > 0 ? ", " : "") + parameter(r * n + i + 1);
        sql += ")";
    }
    return sql;
}

// What the key hash covers. A duplicate matches every column exactly; a
// taken unique index value matches the index columns as their collation
// compares them.
std::vector<KeyColumn> keyColumns(const TableDef& target, bool checkDuplicates,
                                  bool checkUniqueIndex) {
    std::vector<KeyColumn> key;
    if (checkDuplicates)
        for (size_t c = 0; c < target.columns.size(); ++c)
            key.push_back({static_cast<int>(c), false});
    if (checkUniqueIndex)
        for (int c : target.indexColumns) {
            const ColumnDef& column = target.columns[static_cast<size_t>(c)];
            key.push_back({c, isTextKind(column.type.kind) && !column.caseSpecific});
        }
    return key;
}

size_t rowsPerBatch(SqliteDatabase& db, size_t width) {
    const int variables = sqlite3_limit(db.handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1);
    return std::max<size_t>(
        1, std::min(preferredBatchRows, static_cast<size_t>(std::max(variables, 1)) / width));
}

std::string columnParameter(int column) { return parameter(static_cast<size_t>(column) + 1); }

std::string errorTable1InsertSql(const TableDef& errorTable1) {
    return "INSERT INTO " + quoteIdentifier(errorTable1.sqliteName) +
           " (ErrorCode, ErrorFieldName, DataParcel) VALUES (?1, ?2, ?3)";
}

// The primary index columns are compared as the index compares them
// (without case for NOT CASESPECIFIC text), so that the index finds the
// candidates.
std::string indexMatchSql(const TableDef& target) {
    std::string indexMatch;
    for (int c : target.indexColumns)
        indexMatch += (indexMatch.empty() ? "" : " AND ") +
                      quoteIdentifier(target.columns[static_cast<size_t>(c)].name) + " IS " +
                      columnParameter(c);
    return indexMatch;
}

// Whether a row as the parameters give it is there: the index match, then
// every column exactly.
std::string findDuplicateSql(const TableDef& target) {
    std::string where = indexMatchSql(target);
    for (size_t c = 0; c < target.columns.size(); ++c) {
        const ColumnDef& column = target.columns[c];
        where += (where.empty() ? "" : " AND ") + quoteIdentifier(column.name) + " IS " +
                 columnParameter(static_cast<int>(c)) +
                 (isTextKind(column.type.kind) ? " COLLATE BINARY" : "");
    }
    return "SELECT 1 FROM " + quoteIdentifier(target.sqliteName) + " WHERE " + where + " LIMIT 1";
}

// The whole row that holds the parameters' unique primary index value.
std::string findIndexValueSql(const TableDef& target) {
    std::string columns;
    for (const ColumnDef& column : target.columns)
        columns += (columns.empty() ? "" : ", ") + quoteIdentifier(column.name);
    return "SELECT " + columns + " FROM " + quoteIdentifier(target.sqliteName) + " WHERE " +
           indexMatchSql(target) + " LIMIT 1";
}

}  // namespace

LoadTarget::LoadTarget(SqliteDatabase& db, const TableDef& targetTable, const TableDef& errorTable1,
                       const TableDef& errorTable2, RecordLayout recordLayout,
                       std::vector<ColumnSource> columnSources)
    : target(targetTable),
      layout(std::move(recordLayout)),
      splitter(layout),
      sources(std::move(columnSources)),
      width(target.columns.size()) {
    for (size_t i = 0; i < width; ++i) allColumns.push_back(static_cast<int>(i));
    for (const ColumnSource& s : sources)
        converters.push_back(chooseConverter(layout.fields[static_cast<size_t>(s.field)],
                                             target.columns[static_cast<size_t>(s.column)]));
    if (layout.fixedLength() >= 0) {
        directLength = static_cast<size_t>(layout.fixedLength());
        indicatorBytes = static_cast<size_t>(layout.indicatorBytes());
        const size_t n = layout.fields.size();
        if (layout.indicators && n % 8 != 0)
            unusedIndicatorBits = static_cast<uint8_t>(0xFF >> (n % 8));
        std::vector<uint32_t> offsets;
        uint32_t at = static_cast<uint32_t>(indicatorBytes);
        for (const FieldDef& f : layout.fields) {
            offsets.push_back(at);
            at += static_cast<uint32_t>(fieldWidth(f.type));
        }
        for (size_t i = 0; i < sources.size(); ++i) {
            const size_t f = static_cast<size_t>(sources[i].field);
            const TeradataType& from = layout.fields[f].type;
            const TeradataType& to = target.columns[static_cast<size_t>(sources[i].column)].type;
            DirectField d;
            d.kind = DirectKind::converter;
            if (sources[i].format.empty() && isIntegerKind(from.kind) && isIntegerKind(to.kind) &&
                fieldWidth(to) >= fieldWidth(from)) {
                const int32_t w = fieldWidth(from);
                d.kind = w == 1   ? DirectKind::integer1
                         : w == 2 ? DirectKind::integer2
                         : w == 4 ? DirectKind::integer4
                                  : DirectKind::integer8;
            } else if (sources[i].format.empty() && from.kind == TypeKind::floating &&
                       to.kind == TypeKind::floating) {
                d.kind = DirectKind::real;
            }
            d.indicatorBit = layout.indicators ? static_cast<uint8_t>(0x80 >> (f % 8)) : 0;
            d.indicatorByte = static_cast<uint32_t>(f / 8);
            d.offset = offsets[f];
            d.width = static_cast<uint32_t>(fieldWidth(from));
            d.source = i;
            direct.push_back(d);
        }
    }
    indexColumns = target.indexColumns;
    // FastLoad drops whole-row duplicates in SET and MULTISET tables alike;
    // a table without primary index keeps them. With a unique index the one
    // row of the same index value tells both: the same row, or a violation.
    checkUniqueIndex = target.indexKind == IndexKind::uniquePrimary;
    checkDuplicates = target.indexKind == IndexKind::primary;
    key = keyColumns(target, checkDuplicates, checkUniqueIndex);

    batchRows = rowsPerBatch(db, width);
    // Columns that no INSERT value feeds stay NULL in every row. One row
    // more than a batch: the next record's, while the last row of a batch
    // waits its verdict.
    held.resize((batchRows + 1) * width);

    insertRow = db.prepare(insertSql(target, 1));
    if (batchRows > 1) insertBatch = db.prepare(insertSql(target, batchRows));
    insertErrorTable2 = db.prepare(insertSql(errorTable2, 1));
    insertErrorTable1 = db.prepare(errorTable1InsertSql(errorTable1));
    if (checkDuplicates) findDuplicate = db.prepare(findDuplicateSql(target));
    if (checkUniqueIndex) findIndexValue = db.prepare(findIndexValueSql(target));
}

void LoadTarget::bindRow(PreparedStatement& statement, const SqlValue* row,
                         const std::vector<int>& columns, int firstParameter) {
    if (&columns == &allColumns) {
        statement.bindBorrowed(firstParameter, row, width);
        return;
    }
    for (int c : columns) statement.bindBorrowed(firstParameter + c, row[c]);
}

void LoadTarget::recordError(int code, const std::string* fieldName, const uint8_t* record,
                             size_t length) {
    insertErrorTable1.bindInteger(1, code);
    if (fieldName != nullptr)
        insertErrorTable1.bindText(2, *fieldName);
    else
        insertErrorTable1.bindNull(2);
    insertErrorTable1.bindBlob(3, record, length);
    insertErrorTable1.runKeepingBindings();
    ++totals.errorTable1;
}

bool LoadTarget::convertDirect(const uint8_t* record, size_t length, SqlValue* row) {
    if (length != directLength ||
        (unusedIndicatorBits != 0 && (record[indicatorBytes - 1] & unusedIndicatorBits) != 0)) {
        ++totals.rejected;
        recordError(errorRecordLayout, nullptr, record, length);
        return false;
    }
    for (const DirectField& d : direct) {
        const ColumnSource& s = sources[d.source];
        const ColumnDef& column = target.columns[static_cast<size_t>(s.column)];
        SqlValue& out = row[s.column];
        const uint8_t* data = record + d.offset;
        const bool null = d.indicatorBit != 0 && (record[d.indicatorByte] & d.indicatorBit) != 0;
        int code = noError;
        if (null && d.kind != DirectKind::converter) {
            // As every converter takes a NULL field.
            if (column.notNull)
                code = errorNullNotAllowed;
            else
                out.setNull();
        } else {
            switch (d.kind) {
                case DirectKind::integer1:
                    out.setInteger(readSignedOf<1>(data));
                    break;
                case DirectKind::integer2:
                    out.setInteger(readSignedOf<2>(data));
                    break;
                case DirectKind::integer4:
                    out.setInteger(readSignedOf<4>(data));
                    break;
                case DirectKind::integer8:
                    out.setInteger(readSignedOf<8>(data));
                    break;
                case DirectKind::real: {
                    const double v = readDouble(data);
                    if (std::isnan(v))
                        code = errorBadCharacter;
                    else
                        out.setReal(v);
                    break;
                }
                case DirectKind::converter: {
                    FieldSlice slice;
                    slice.data = data;
                    slice.size = d.width;
                    slice.null = null;
                    const FieldDef& field = layout.fields[static_cast<size_t>(s.field)];
                    code = s.format.empty()
                               ? converters[d.source](field, slice, column, &out)
                               : convertFieldWithFormat(field, slice, column, s.format, &out);
                    break;
                }
            }
        }
        if (code != noError) {
            recordError(code, &layout.fields[static_cast<size_t>(s.field)].name, record, length);
            return false;
        }
    }
    return true;
}

bool LoadTarget::convert(const uint8_t* record, size_t length, SqlValue* row) {
    if (!direct.empty()) return convertDirect(record, length, row);
    if (!splitter.split(record, length, &slices)) {
        ++totals.rejected;
        recordError(errorRecordLayout, nullptr, record, length);
        return false;
    }
    for (size_t i = 0; i < sources.size(); ++i) {
        const ColumnSource& s = sources[i];
        const FieldDef& field = layout.fields[static_cast<size_t>(s.field)];
        const FieldSlice& slice = slices[static_cast<size_t>(s.field)];
        const ColumnDef& column = target.columns[static_cast<size_t>(s.column)];
        const int code = s.format.empty() ? converters[i](field, slice, column, &row[s.column])
                                          : convertFieldWithFormat(field, slice, column, s.format,
                                                                   &row[s.column]);
        if (code != noError) {
            recordError(code, &field.name, record, length);
            return false;
        }
    }
    return true;
}

LoadTarget::Verdict LoadTarget::check(const SqlValue* row, uint64_t hash) {
    if (key.empty()) return Verdict::newRow;
    if (!seen.insert(hash) && !askAlways) return Verdict::newRow;
    // The key was seen: SQLite decides, over every row before this one.
    storeHeld();
    if (checkDuplicates) {
        bindRow(findDuplicate, row, allColumns);
        const bool found = findDuplicate.step();
        findDuplicate.resetKeepingBindings();
        return found ? Verdict::duplicate : Verdict::newRow;
    }
    bindRow(findIndexValue, row, indexColumns);
    const bool taken = findIndexValue.step();
    bool sameRow = taken;
    for (size_t c = 0; sameRow && c < width; ++c)
        sameRow = findIndexValue.columnEquals(static_cast<int>(c), row[c]);
    findIndexValue.resetKeepingBindings();
    if (sameRow) return Verdict::duplicate;
    return taken ? Verdict::indexTaken : Verdict::newRow;
}

void LoadTarget::hold(SqlValue* row) {
    SqlValue* place = slot(heldRows);
    // A flush moved the rows held back on; the row goes to the first free
    // place and is bound there. Otherwise apply() bound it already.
    const bool bound = row == place;
    if (!bound)
        for (size_t c = 0; c < width; ++c) std::swap(row[c], place[c]);
    ++heldRows;
    ++totals.inserted;
    if (batchRows == 1) {
        storeHeld();
        return;
    }
    if (!bound)
        bindRow(insertBatch, place, allColumns, static_cast<int>((heldRows - 1) * width) + 1);
    if (heldRows == batchRows) {
        insertBatch.runKeepingBindings();
        heldRows = 0;
    }
}

void LoadTarget::flush() {
    if (pending) {
        pending = false;
        decide(slot(heldRows), pendingHash);
    }
    storeHeld();
}

void LoadTarget::storeHeld() {
    for (size_t r = 0; r < heldRows; ++r) {
        bindRow(insertRow, slot(r), allColumns);
        insertRow.runKeepingBindings();
    }
    heldRows = 0;
}

void LoadTarget::resume(const LoadCounts& before, bool tableHoldsRows) {
    totals = before;
    askAlways = tableHoldsRows;
}

void LoadTarget::apply(const uint8_t* record, size_t length) {
    ++totals.read;
    // The row waiting its verdict (if any) is at slot(heldRows); this one
    // goes to the next slot.
    SqlValue* row = slot(heldRows + (pending ? 1 : 0));
    if (!convert(record, length, row)) return;
    uint64_t hash = 0;
    if (!key.empty()) {
        hash = hashKey(row, key);
        seen.prefetch(hash);
    }
    if (pending) {
        pending = false;
        decide(slot(heldRows), pendingHash);
    }
    // The verdict moved the rows on: this row's place is the first free one.
    SqlValue* place = slot(heldRows);
    if (row != place)
        for (size_t c = 0; c < width; ++c) std::swap(row[c], place[c]);
    // Bound to its place in the batch while the key set's memory comes in:
    // nearly every row is stored. One that is not leaves a binding that the
    // next row's replaces, as every parameter is bound before the batch runs.
    if (batchRows > 1)
        bindRow(insertBatch, place, allColumns, static_cast<int>(heldRows * width) + 1);
    pending = true;
    pendingHash = hash;
}

void LoadTarget::decide(SqlValue* row, uint64_t hash) {
    switch (check(row, hash)) {
        case Verdict::duplicate:
            ++totals.duplicates;
            return;
        case Verdict::indexTaken:
            bindRow(insertErrorTable2, row, allColumns);
            insertErrorTable2.runKeepingBindings();
            ++totals.errorTable2;
            return;
        case Verdict::newRow:
            hold(row);
            return;
    }
}

}  // namespace fastloadsim
