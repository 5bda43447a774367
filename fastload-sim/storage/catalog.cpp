#include "fastload-sim/storage/catalog.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "fastload-sim/text_utils.h"

namespace fastloadsim {

namespace {

const char* kindText(TableKind kind) { return kind == TableKind::multiset ? "MULTISET" : "SET"; }

const char* indexText(IndexKind kind) {
    switch (kind) {
        case IndexKind::uniquePrimary:
            return "UPI";
        case IndexKind::primary:
            return "NUPI";
        case IndexKind::none:
            return "NOPI";
    }
    return "NUPI";
}

std::string indexName(const TableDef& table) { return "fastload_sim_pi_" + table.sqliteName; }

bool holdsRows(SqliteDatabase& db, const std::string& sqliteName) {
    PreparedStatement s = db.prepare("SELECT 1 FROM " + quoteIdentifier(sqliteName) + " LIMIT 1");
    return s.step();
}

}  // namespace

std::string stagingTableName(const std::string& target) {
    return "fastload_sim_acquired_" + target;
}

std::string sqliteTableName(const TableName& name, const std::string& currentDatabase) {
    const std::string& database = name.database.empty() ? currentDatabase : name.database;
    return database.empty() ? name.table : database + "." + name.table;
}

void Catalog::ensureTables() {
    db.execute(
        "CREATE TABLE IF NOT EXISTS fastload_sim_tables ("
        " sqlite_name TEXT PRIMARY KEY COLLATE NOCASE,"
        " database_name TEXT NOT NULL,"
        " table_name TEXT NOT NULL,"
        " kind TEXT NOT NULL,"
        " primary_index TEXT NOT NULL,"
        " role TEXT NOT NULL)");
    db.execute(
        "CREATE TABLE IF NOT EXISTS fastload_sim_columns ("
        " sqlite_name TEXT NOT NULL COLLATE NOCASE,"
        " position INTEGER NOT NULL,"
        " column_name TEXT NOT NULL,"
        " type TEXT NOT NULL,"
        " length INTEGER NOT NULL,"
        " precision_digits INTEGER NOT NULL,"
        " scale INTEGER NOT NULL,"
        " not_null INTEGER NOT NULL,"
        " character_set TEXT NOT NULL,"
        " case_specific INTEGER NOT NULL,"
        " index_position INTEGER,"
        " PRIMARY KEY (sqlite_name, position))");
    db.execute(
        "CREATE TABLE IF NOT EXISTS fastload_sim_paused ("
        " sqlite_name TEXT PRIMARY KEY COLLATE NOCASE,"
        " error_table_1 TEXT,"
        " error_table_2 TEXT,"
        " staging_table TEXT,"
        " acquisition_complete INTEGER NOT NULL DEFAULT 0,"
        " checkpoint_records INTEGER NOT NULL DEFAULT 0,"
        " records_read INTEGER NOT NULL DEFAULT 0,"
        " records_rejected INTEGER NOT NULL DEFAULT 0,"
        " error_rows_1 INTEGER NOT NULL DEFAULT 0,"
        " error_rows_2 INTEGER NOT NULL DEFAULT 0,"
        " rows_staged INTEGER NOT NULL DEFAULT 0,"
        " duplicate_rows INTEGER NOT NULL DEFAULT 0,"
        " staged_rowid INTEGER NOT NULL DEFAULT 0,"
        " error_rowid_1 INTEGER NOT NULL DEFAULT 0,"
        " error_rowid_2 INTEGER NOT NULL DEFAULT 0)");
}

namespace {

const char* const pauseColumns =
    "sqlite_name, error_table_1, error_table_2, staging_table, acquisition_complete,"
    " checkpoint_records, records_read, records_rejected, error_rows_1, error_rows_2,"
    " rows_staged, duplicate_rows, staged_rowid, error_rowid_1, error_rowid_2";

PauseMark pauseFrom(PreparedStatement& s) {
    PauseMark m;
    m.target = s.columnText(0);
    m.errorTable1 = s.columnText(1);
    m.errorTable2 = s.columnText(2);
    m.staging = s.columnText(3);
    m.acquisitionComplete = s.columnInteger(4) != 0;
    m.checkpointRecords = s.columnInteger(5);
    m.read = s.columnInteger(6);
    m.rejected = s.columnInteger(7);
    m.errorRows1 = s.columnInteger(8);
    m.errorRows2 = s.columnInteger(9);
    m.staged = s.columnInteger(10);
    m.duplicates = s.columnInteger(11);
    m.stagedRowid = s.columnInteger(12);
    m.errorRowid1 = s.columnInteger(13);
    m.errorRowid2 = s.columnInteger(14);
    return m;
}

}  // namespace

bool Catalog::findPause(const std::string& target, PauseMark* mark) {
    PreparedStatement s = db.prepare(std::string("SELECT ") + pauseColumns +
                                     " FROM fastload_sim_paused WHERE sqlite_name = ?1");
    s.bindText(1, target);
    if (!s.step()) return false;
    *mark = pauseFrom(s);
    return true;
}

bool Catalog::pausedLoadOf(const std::string& sqliteName, PauseMark* mark) {
    PreparedStatement s =
        db.prepare(std::string("SELECT ") + pauseColumns +
                   " FROM fastload_sim_paused WHERE sqlite_name = ?1 COLLATE NOCASE"
                   " OR error_table_1 = ?1 COLLATE NOCASE OR error_table_2 = ?1 COLLATE NOCASE"
                   " OR staging_table = ?1 COLLATE NOCASE LIMIT 1");
    s.bindText(1, sqliteName);
    if (!s.step()) return false;
    *mark = pauseFrom(s);
    return true;
}

void Catalog::savePause(const PauseMark& m) {
    PreparedStatement s =
        db.prepare(std::string("INSERT OR REPLACE INTO fastload_sim_paused (") + pauseColumns +
                   ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
    s.bindText(1, m.target);
    s.bindText(2, m.errorTable1);
    s.bindText(3, m.errorTable2);
    s.bindText(4, m.staging);
    s.bindInteger(5, m.acquisitionComplete ? 1 : 0);
    s.bindInteger(6, m.checkpointRecords);
    s.bindInteger(7, m.read);
    s.bindInteger(8, m.rejected);
    s.bindInteger(9, m.errorRows1);
    s.bindInteger(10, m.errorRows2);
    s.bindInteger(11, m.staged);
    s.bindInteger(12, m.duplicates);
    s.bindInteger(13, m.stagedRowid);
    s.bindInteger(14, m.errorRowid1);
    s.bindInteger(15, m.errorRowid2);
    s.run();
}

void Catalog::clearPause(const std::string& target) {
    PreparedStatement s = db.prepare("DELETE FROM fastload_sim_paused WHERE sqlite_name = ?1");
    s.bindText(1, target);
    s.run();
}

int64_t Catalog::largestRowid(const std::string& sqliteName) {
    PreparedStatement s =
        db.prepare("SELECT COALESCE(MAX(rowid), 0) FROM " + quoteIdentifier(sqliteName));
    s.step();
    return s.columnInteger(0);
}

void Catalog::applyStaged(const TableDef& target, const std::string& staging) {
    // The staging table was made as the target is (createUnlisted), so the
    // empty target can give way to it: the rows are not copied, and the
    // application phase costs the same for one row as for millions. A
    // target that holds rows, or a view or trigger that another tool made
    // (which a rename would have to rewrite, or could refuse), gets a copy.
    PreparedStatement other =
        db.prepare("SELECT 1 FROM sqlite_master WHERE type IN ('view', 'trigger') LIMIT 1");
    const bool schemaHasMore = other.step();
    other.close();
    if (!schemaHasMore && !holdsRows(db, target.sqliteName)) {
        db.execute("DROP TABLE " + quoteIdentifier(target.sqliteName));
        db.execute("ALTER TABLE " + quoteIdentifier(staging) + " RENAME TO " +
                   quoteIdentifier(target.sqliteName));
        return;
    }
    db.execute("INSERT INTO " + quoteIdentifier(target.sqliteName) + " SELECT * FROM " +
               quoteIdentifier(staging));
    dropUnlisted(staging);
}

void Catalog::dropUnlisted(const std::string& sqliteName) {
    db.execute("DROP TABLE IF EXISTS " + quoteIdentifier(sqliteName));
}

bool Catalog::find(const std::string& sqliteName, TableDef* table) {
    PreparedStatement t = db.prepare(
        "SELECT sqlite_name, database_name, table_name, kind, primary_index, role"
        " FROM fastload_sim_tables WHERE sqlite_name = ?1");
    t.bindText(1, sqliteName);
    if (!t.step()) return false;
    TableDef result;
    result.sqliteName = t.columnText(0);
    result.database = t.columnText(1);
    result.name = t.columnText(2);
    result.kind = t.columnText(3) == "MULTISET" ? TableKind::multiset : TableKind::set;
    const std::string indexKind = t.columnText(4);
    result.indexKind = indexKind == "UPI"    ? IndexKind::uniquePrimary
                       : indexKind == "NOPI" ? IndexKind::none
                                             : IndexKind::primary;
    result.role = t.columnText(5);
    t.close();
    // A table dropped behind the stand-in's back (with sqlite3, say) is no
    // table any more: what the catalog kept of it goes, so that a DROP TABLE
    // of it finds nothing and a CREATE TABLE may make it again.
    if (!nameTaken(result.sqliteName)) {
        forget(result.sqliteName);
        return false;
    }

    PreparedStatement c = db.prepare(
        "SELECT column_name, type, length, precision_digits, scale, not_null, character_set,"
        " case_specific, index_position FROM fastload_sim_columns WHERE sqlite_name = ?1"
        " ORDER BY position");
    c.bindText(1, result.sqliteName);
    std::vector<std::pair<int64_t, int>> index;
    while (c.step()) {
        ColumnDef column;
        column.name = c.columnText(0);
        if (!typeKindFromName(c.columnText(1), &column.type.kind))
            throw DatabaseFailure{"the catalog holds an unknown type for " + result.sqliteName};
        column.type.length = static_cast<int32_t>(c.columnInteger(2));
        column.type.precision = static_cast<int>(c.columnInteger(3));
        column.type.scale = static_cast<int>(c.columnInteger(4));
        column.notNull = c.columnInteger(5) != 0;
        column.charSet = c.columnText(6) == "LATIN" ? CharacterSet::latin : CharacterSet::unicode;
        column.caseSpecific = c.columnInteger(7) != 0;
        if (!c.columnIsNull(8))
            index.emplace_back(c.columnInteger(8), static_cast<int>(result.columns.size()));
        result.columns.push_back(std::move(column));
    }
    std::sort(index.begin(), index.end());
    for (const auto& entry : index) result.indexColumns.push_back(entry.second);
    *table = std::move(result);
    return true;
}

bool Catalog::nameTaken(const std::string& sqliteName) {
    PreparedStatement s = db.prepare("SELECT 1 FROM sqlite_master WHERE name = ?1 COLLATE NOCASE");
    s.bindText(1, sqliteName);
    return s.step();
}

void Catalog::createUnlisted(const TableDef& table) {
    std::string sql = "CREATE TABLE " + quoteIdentifier(table.sqliteName) + " (";
    for (size_t i = 0; i < table.columns.size(); ++i) {
        if (i > 0) sql += ", ";
        sql += sqliteColumnDeclaration(table.columns[i]);
    }
    db.execute(sql + ")");
    if (table.indexKind != IndexKind::none && !table.indexColumns.empty()) {
        // A staging table that became its target keeps its index's name, so
        // the next staging table of that target finds the name taken.
        std::string name = indexName(table);
        for (int n = 2; nameTaken(name); ++n) name = indexName(table) + "_" + std::to_string(n);
        std::string index =
            std::string(table.indexKind == IndexKind::uniquePrimary ? "CREATE UNIQUE INDEX "
                                                                    : "CREATE INDEX ") +
            quoteIdentifier(name) + " ON " + quoteIdentifier(table.sqliteName) + " (";
        for (size_t i = 0; i < table.indexColumns.size(); ++i) {
            if (i > 0) index += ", ";
            index +=
                quoteIdentifier(table.columns[static_cast<size_t>(table.indexColumns[i])].name);
        }
        db.execute(index + ")");
    }
}

void Catalog::create(const TableDef& table) {
    createUnlisted(table);
    PreparedStatement t =
        db.prepare("INSERT INTO fastload_sim_tables VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    t.bindText(1, table.sqliteName);
    t.bindText(2, table.database);
    t.bindText(3, table.name);
    t.bindText(4, kindText(table.kind));
    t.bindText(5, indexText(table.indexKind));
    t.bindText(6, table.role);
    t.run();
    PreparedStatement c = db.prepare(
        "INSERT INTO fastload_sim_columns VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const ColumnDef& column = table.columns[i];
        c.bindText(1, table.sqliteName);
        c.bindInteger(2, static_cast<int64_t>(i));
        c.bindText(3, column.name);
        c.bindText(4, typeName(column.type.kind));
        c.bindInteger(5, column.type.length);
        c.bindInteger(6, column.type.precision);
        c.bindInteger(7, column.type.scale);
        c.bindInteger(8, column.notNull ? 1 : 0);
        c.bindText(9, column.charSet == CharacterSet::latin ? "LATIN" : "UNICODE");
        c.bindInteger(10, column.caseSpecific ? 1 : 0);
        for (size_t p = 0; p < table.indexColumns.size(); ++p)
            if (table.indexColumns[p] == static_cast<int>(i))
                c.bindInteger(11, static_cast<int64_t>(p));
        c.run();
    }
}

void Catalog::drop(const TableDef& table) {
    db.execute("DROP TABLE " + quoteIdentifier(table.sqliteName));
    forget(table.sqliteName);
}

void Catalog::forget(const std::string& sqliteName) {
    PreparedStatement t = db.prepare("DELETE FROM fastload_sim_tables WHERE sqlite_name = ?1");
    t.bindText(1, sqliteName);
    t.run();
    PreparedStatement c = db.prepare("DELETE FROM fastload_sim_columns WHERE sqlite_name = ?1");
    c.bindText(1, sqliteName);
    c.run();
}

void Catalog::deleteRows(const TableDef& table) {
    db.execute("DELETE FROM " + quoteIdentifier(table.sqliteName));
}

int64_t Catalog::rowCount(const TableDef& table) {
    PreparedStatement s = db.prepare("SELECT COUNT(*) FROM " + quoteIdentifier(table.sqliteName));
    s.step();
    return s.columnInteger(0);
}

}  // namespace fastloadsim
