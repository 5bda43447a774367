#pragma once
// Splits a FastLoad script into statements. A statement that starts with a
// period is one line long and its ';' is optional; any other statement ends
// with ';'. Comments (/* ... */) become blanks, keeping their line feeds so
// that every statement's text still tells its lines. A ';' inside quotes
// ends nothing. A LOGON statement gives quotes no meaning, so that a
// password may hold one.
#include <string>
#include <vector>

namespace fastloadsim {

struct RawStatement {
    int line = 0;      // line of the statement's first character
    std::string text;  // without the leading period and the ';'
    bool leadingPeriod = false;
};

struct SplitResult {
    bool ok = false;
    std::vector<RawStatement> statements;
    int errorLine = 0;
    std::string error;  // never quotes the script's text
};

SplitResult splitScript(const std::string& script);

}  // namespace fastloadsim
