#pragma once
// Teradata's data types as the stand-in knows them: the column types of a
// CREATE TABLE and the field types of a DEFINE, with their record widths and
// how each is kept in SQLite.
#include <cstdint>
#include <string>
#include <vector>

namespace fastloadsim {

enum class TypeKind {
    byteInt,
    smallInt,
    integer,
    bigInt,
    floating,      // FLOAT, REAL, DOUBLE PRECISION: binary64
    decimal,       // DECIMAL(p,s)
    character,     // CHAR(n)
    varCharacter,  // VARCHAR(n)
    varByte,       // only the first error table's DataParcel
    date,          // DATE: columns only, never a DEFINE field
    time,          // TIME(n), n fraction digits (0..6)
    timestamp,     // TIMESTAMP(n), n fraction digits (0..6)
};

struct TeradataType {
    TypeKind kind = TypeKind::integer;
    int32_t length = 0;  // CHAR/VARCHAR/VARBYTE: n
    int precision = 0;   // DECIMAL: p (1..38); TIME, TIMESTAMP: fraction digits (0..6)
    int scale = 0;       // DECIMAL: s (0..p)
};

bool isIntegerKind(TypeKind kind);
bool isTextKind(TypeKind kind);
bool isDateTimeKind(TypeKind kind);

// "INTEGER", "DECIMAL(10,2)", "CHAR(4)", "TIMESTAMP(0)", ... as stored in the catalog.
std::string typeName(TypeKind kind);
std::string typeText(const TeradataType& type);
bool typeKindFromName(const std::string& name, TypeKind* kind);

// Bytes of a DECIMAL(p,s) field in a record: 1, 2, 4, 8 or 16.
int decimalFieldBytes(int precision);
// Bytes of a fixed-width field; VARCHAR fields carry a 2-byte length and
// have no fixed width (-1).
int32_t fieldWidth(const TeradataType& type);

// The smallest and largest value of an integer kind.
int64_t integerMinimum(TypeKind kind);
int64_t integerMaximum(TypeKind kind);

enum class CharacterSet { unicode, latin };

struct ColumnDef {
    std::string name;
    TeradataType type;
    bool notNull = false;
    CharacterSet charSet = CharacterSet::unicode;
    bool caseSpecific = false;  // Teradata mode: text compares without case unless asked
    bool charSetGiven = false;  // false: the user's default character set applies
};

// The column's declaration in SQLite. The affinity keeps each value as the
// stand-in stored it: DECIMAL is kept as exact text, since SQLite's NUMERIC
// affinity would turn it into a binary64; DATE, TIME and TIMESTAMP as ISO
// text.
std::string sqliteColumnDeclaration(const ColumnDef& column);

struct FieldDef {
    std::string name;
    TeradataType type;
};

enum class TableKind { set, multiset };
enum class IndexKind { uniquePrimary, primary, none };

struct TableDef {
    std::string sqliteName;  // "<database>.<table>" or "<table>"
    std::string database;
    std::string name;
    TableKind kind = TableKind::set;
    IndexKind indexKind = IndexKind::primary;
    std::vector<int> indexColumns;  // positions in `columns`
    std::vector<ColumnDef> columns;
    std::string role = "TABLE";  // TABLE, ERROR1 or ERROR2
};

int findColumn(const TableDef& table, const std::string& name);

}  // namespace fastloadsim
