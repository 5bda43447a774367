#pragma once
// The load's error tables by name: the built-in script names them after the
// table with these suffixes, and a script of the user's own names them in
// its BEGIN LOADING's ERRORFILES. The writer fills the placeholder with the
// table's name; the console, which never sees the filled script, finds the
// names here the same way. Plain C++, no Qt; text is UTF-8.
#include <string>
#include <string_view>

namespace contract {

// Every occurrence of it in a script (in any case) becomes the table's name.
inline constexpr char tableNamePlaceholder[] = "<TableName>";

// The built-in script's error tables: the table name followed by these.
inline constexpr char errorTable1Suffix[] = "_Brevanto_error_1";
inline constexpr char errorTable2Suffix[] = "_Brevanto_error_2";

struct ErrorTables {
    // Empty when the script names none that can be told.
    std::string first;
    std::string second;
};

// `script` is the action's Script, empty for the built-in one.
ErrorTables errorTablesOf(std::string_view script, std::string_view tableName);

// `script` with every placeholder (in any case) replaced by `tableName`.
std::string withTableName(std::string_view script, std::string_view tableName);

}  // namespace contract
