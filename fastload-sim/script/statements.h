#pragma once
// The commands of a FastLoad script once parsed.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "fastload-sim/values/teradata_types.h"

namespace fastloadsim {

struct TableName {
    std::string database;  // empty: the current database
    std::string table;
    bool tableQuoted = false;  // "name": a reserved word may be a name then
};

struct EmptyStatement {};

struct SessionsStatement {
    int32_t maximum = 0;  // 0 for *
    int32_t minimum = 0;  // 0 when not given
};

struct LogonStatement {
    std::string tdpid;
    std::string user;
    std::string password;
    // An unquoted password with characters other than letters, digits and
    // _ $ #: FastLoad would not send it as written.
    bool unquotedSpecial = false;
};

enum class NotifyLevel { off, low, medium, high };

// The key word before the exit's name: EXIT sends 4-byte counts, EXIT64 the
// events "with 64", EXITEON those too (it implies EXIT64).
enum class NotifyExitKind { exit, exit64, exitEon };

struct NotifyStatement {
    NotifyLevel level = NotifyLevel::off;
    NotifyExitKind exitKind = NotifyExitKind::exit;
    std::string exitName;  // empty: no exit
    std::string text;
};

struct DropTableStatement {
    TableName table;
};

struct CreateTableStatement {
    TableName table;
    TableKind kind = TableKind::set;
    IndexKind indexKind = IndexKind::primary;
    std::vector<int> indexColumns;  // positions in `columns`
    std::vector<ColumnDef> columns;
};

struct DatabaseStatement {
    std::string name;
};

struct DeleteStatement {
    TableName table;
};

struct SetRecordStatement {};

struct ErrlimitStatement {
    int64_t limit = 0;
};

struct DefineStatement {
    std::vector<FieldDef> fields;
    std::string inmodPath;  // empty when this DEFINE names none
};

struct BeginLoadingStatement {
    TableName table;
    TableName errorTable1;
    TableName errorTable2;
    int64_t checkpoint = 0;  // 0 (given or not): none
    bool indicators = false;
    bool noDrop = false;
};

// The FORMAT of one INSERT value, for a DATE, TIME or TIMESTAMP column.
struct InsertFormat {
    std::string text;  // empty: none given
    TeradataType type;
    bool typeGiven = false;
};

struct InsertStatement {
    TableName table;
    std::vector<std::string> columns;  // empty: every column in table order
    std::vector<std::string> fields;
    std::vector<InsertFormat> formats;  // one for each field
};

struct EndLoadingStatement {};
struct LogoffStatement {};

using Command =
    std::variant<EmptyStatement, SessionsStatement, LogonStatement, NotifyStatement,
                 DropTableStatement, CreateTableStatement, DatabaseStatement, DeleteStatement,
                 SetRecordStatement, ErrlimitStatement, DefineStatement, BeginLoadingStatement,
                 InsertStatement, EndLoadingStatement, LogoffStatement>;

struct Statement {
    int line = 0;
    std::string echo;  // the statement as the report shows it (no password)
    Command command;
};

}  // namespace fastloadsim
