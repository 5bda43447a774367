#pragma once
// Teradata's reserved words: a table named like one of them, unquoted, is a
// syntax error of the statement that names it.
#include <string>

namespace fastloadsim {

// The whole name, ignoring ASCII case.
bool isReservedWord(const std::string& name);

}  // namespace fastloadsim
