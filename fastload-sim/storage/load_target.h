#pragma once
// Applies the records of one load to its table, as FastLoad's loading phase
// does: every record is split by the DEFINE layout and its fields converted
// to the INSERT's columns. A record that fails goes to the first error table
// (error code, field name, the record's bytes); a row that repeats a loaded
// row whole is dropped and counted; a row whose unique primary index is
// taken goes to the second error table; every other row is inserted. All of
// it through prepared statements, inside the acquisition's transaction. The
// table it fills is the load's staging table, which END LOADING applies to
// the target at once.
//
// Rows to insert are held back and stored several to one INSERT statement.
// Before any check asks SQLite, and at checkpoints and at finish(), the rows
// held back are stored, so that every answer is the one that row by row
// inserts would give. The duplicate and index checks ask SQLite only for a
// row whose key hash was seen before (RowKeySet), which relies on the target
// being empty when the load begins.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fastload-sim/storage/row_key_set.h"
#include "fastload-sim/storage/sqlite_database.h"
#include "fastload-sim/values/record_layout.h"
#include "fastload-sim/values/sql_value.h"
#include "fastload-sim/values/teradata_types.h"
#include "fastload-sim/values/value_conversion.h"

namespace fastloadsim {

struct LoadCounts {
    int64_t read = 0;
    int64_t rejected = 0;  // records that do not match the layout (also in the first error table)
    int64_t errorTable1 = 0;
    int64_t errorTable2 = 0;
    int64_t inserted = 0;
    int64_t duplicates = 0;
};

// Which field feeds which column: for each INSERT column in INSERT order.
struct ColumnSource {
    int column;                          // position in the target table
    int field;                           // position in the DEFINE layout
    std::string format = std::string();  // the INSERT's FORMAT for the value; empty: none
};

class LoadTarget {
public:
    // The target table must be empty.
    LoadTarget(SqliteDatabase& db, const TableDef& target, const TableDef& errorTable1,
               const TableDef& errorTable2, RecordLayout layout, std::vector<ColumnSource> sources);

    // A restarted load: the counts of what the earlier job kept, and whether
    // the table holds rows already (then every key is checked in SQLite).
    void resume(const LoadCounts& before, bool tableHoldsRows);
    // A converted row's verdict waits until the next record is converted
    // (or flush()): the key set's memory for a row is asked for one record
    // ahead, so that the wait for it overlaps work.
    void apply(const uint8_t* record, size_t length);
    // Gives the row waiting its verdict, then stores the rows held back; at
    // checkpoints, after the last record and before the job stops.
    void flush();
    // Counts every record applied, the rows held back included; after
    // flush(), also the verdict of the last row.
    const LoadCounts& counts() const { return totals; }

private:
    enum class Verdict { newRow, duplicate, indexTaken };

    // Converts the record into `row`; false after it went to the first error table.
    bool convert(const uint8_t* record, size_t length, SqlValue* row);
    Verdict check(const SqlValue* row, uint64_t hash);
    // The verdict of the row at slot(heldRows), and its place.
    void decide(SqlValue* row, uint64_t hash);
    void hold(SqlValue* row);
    // Stores the rows held back (not the one waiting its verdict).
    void storeHeld();
    void recordError(int code, const std::string* fieldName, const uint8_t* record, size_t length);
    void bindRow(PreparedStatement& statement, const SqlValue* row, const std::vector<int>& columns,
                 int firstParameter = 1);
    SqlValue* slot(size_t index) { return &held[index * width]; }

    TableDef target;
    RecordLayout layout;
    RecordSplitter splitter;
    std::vector<ColumnSource> sources;
    std::vector<FieldConverter> converters;  // per source
    size_t width;                            // columns of the target
    size_t batchRows;                        // rows per batched INSERT
    std::vector<SqlValue> held;              // batchRows + 1 rows of `width` values
    size_t heldRows = 0;
    bool pending = false;  // slot(heldRows) holds a row that waits its verdict
    uint64_t pendingHash = 0;
    std::vector<int> allColumns;
    std::vector<int> indexColumns;
    bool checkDuplicates;
    bool checkUniqueIndex;
    bool askAlways = false;
    std::vector<KeyColumn> key;  // what the key hash covers
    RowKeySet seen;
    PreparedStatement insertRow;
    PreparedStatement insertBatch;     // batchRows rows, when batchRows > 1
    PreparedStatement findDuplicate;   // tables with a primary index that is not unique
    PreparedStatement findIndexValue;  // tables with a unique primary index: the row of that value
    PreparedStatement insertErrorTable1;
    PreparedStatement insertErrorTable2;
    std::vector<FieldSlice> slices;

    // Records of fixed length (the layout has no VARCHAR) are read field by
    // field straight from the record, without splitting it first, and the
    // numbers the writer sends (an integer into a column at least as wide, a
    // FLOAT into FLOAT) without a converter's call; every other value goes
    // through its converter as a slice. Same values, same errors, same order.
    enum class DirectKind : uint8_t { integer1, integer2, integer4, integer8, real, converter };
    struct DirectField {
        DirectKind kind;
        uint8_t indicatorBit;  // 0 without indicators
        uint32_t indicatorByte;
        uint32_t offset;  // in the record
        uint32_t width;
        size_t source;  // into sources and converters
    };
    bool convertDirect(const uint8_t* record, size_t length, SqlValue* row);
    std::vector<DirectField> direct;  // empty: records are split first
    size_t directLength = 0;
    size_t indicatorBytes = 0;
    uint8_t unusedIndicatorBits = 0;  // of the last indicator byte, which must be zero
    LoadCounts totals;
};

}  // namespace fastloadsim
