#pragma once
// Parses a FastLoad script into its statements. On a syntax error or an
// unknown command, `statements` holds those before it: FastLoad runs each
// statement as it reads it, so they run and then the job ends (return code
// 8). Messages name the line and never quote a LOGON statement.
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
