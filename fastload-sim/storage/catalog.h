#pragma once
// What Teradata would know about each table and SQLite cannot hold: the
// Teradata type of every column, SET or MULTISET, the primary index. Kept in
// two tables of the same database (fastload_sim_tables, fastload_sim_columns)
// and changed in the same transaction as the tables themselves. The
// stand-in only ever drops, empties or loads tables that it registered.
#include <cstdint>
#include <string>

#include "fastload-sim/script/statements.h"
#include "fastload-sim/storage/sqlite_database.h"
#include "fastload-sim/values/teradata_types.h"

namespace fastloadsim {

// Tables of a named database live in SQLite as "<database>.<table>"; without
// one, under their own name.
std::string sqliteTableName(const TableName& name, const std::string& currentDatabase);

// A load that its job left between BEGIN LOADING and the end of END
// LOADING: one row of fastload_sim_paused per target, committed as BEGIN
// LOADING runs. The acquired rows wait in a staging table of the target's
// layout; what a restart keeps of them is what the last checkpoint (or the
// end of acquisition) counted, up to the rowids noted then.
struct PauseMark {
    std::string target;
    std::string errorTable1;
    std::string errorTable2;
    std::string staging;
    bool acquisitionComplete = false;
    int64_t checkpointRecords = 0;  // records read at the last checkpoint; 0: none taken
    int64_t read = 0;
    int64_t rejected = 0;
    int64_t errorRows1 = 0;
    int64_t errorRows2 = 0;
    int64_t staged = 0;
    int64_t duplicates = 0;
    int64_t stagedRowid = 0;
    int64_t errorRowid1 = 0;
    int64_t errorRowid2 = 0;
};

// The staging table of a target.
std::string stagingTableName(const std::string& target);

class Catalog {
public:
    explicit Catalog(SqliteDatabase& db) : db(db) {}

    void ensureTables();
    bool find(const std::string& sqliteName, TableDef* table);
    // Any SQLite object of that name, ours or not.
    bool nameTaken(const std::string& sqliteName);
    void create(const TableDef& table);
    void drop(const TableDef& table);
    void deleteRows(const TableDef& table);
    int64_t rowCount(const TableDef& table);
    // The table and its index in SQLite only, not in the catalog.
    void createUnlisted(const TableDef& table);
    void dropUnlisted(const std::string& sqliteName);
    // The rows of the staging table into the target, and the staging table
    // gone, in the caller's transaction.
    void applyStaged(const TableDef& target, const std::string& staging);
    int64_t largestRowid(const std::string& sqliteName);

    bool findPause(const std::string& target, PauseMark* mark);
    // The paused load whose target, error table or staging table this is.
    bool pausedLoadOf(const std::string& sqliteName, PauseMark* mark);
    void savePause(const PauseMark& mark);
    void clearPause(const std::string& target);

private:
    void forget(const std::string& sqliteName);

    SqliteDatabase& db;
};

}  // namespace fastloadsim
