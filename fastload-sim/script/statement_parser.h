#pragma once
// Parses a whole FastLoad script before any of it runs, so that a syntax
// error or an unknown command ends the job (return code 8) before anything
// happened. Messages name the line and never quote a LOGON statement.
#include <string>
#include <vector>

#include "fastload-sim/script/statements.h"

namespace fastloadsim {

struct ParseResult {
    bool ok = false;
    std::vector<Statement> statements;
    int errorLine = 0;
    std::string error;
};

ParseResult parseScript(const std::string& script);

}  // namespace fastloadsim
