#pragma once
// What Teradata would know about each table and SQLite cannot hold: the
// Teradata type of every column, SET or MULTISET, the primary index. Kept in
// two tables of the same database (fastload_sim_tables, fastload_sim_columns)
// and changed in the job's transaction with the tables themselves. The
// stand-in only ever drops, empties or loads tables that it registered.
#include <cstdint>
#include <string>

#include "fastload-sim/storage/sqlite_database.h"
#include "fastload-sim/script/statements.h"
#include "fastload-sim/values/teradata_types.h"

namespace fastloadsim {

// Tables of a named database live in SQLite as "<database>.<table>"; without
// one, under their own name.
std::string sqliteTableName(const TableName& name, const std::string& currentDatabase);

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

private:
    void forget(const std::string& sqliteName);

    SqliteDatabase& db;
};

}  // namespace fastloadsim
