// The stand-in's script parser on any text: never a crash, a failure always
// names a line within the script, and the echo of a LOGON ends before its
// password.
#include <cstdint>
#include <string>
#include <variant>

#include "fastload-sim/script/statement_parser.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    const std::string script(reinterpret_cast<const char*>(data), size);
    const fastloadsim::ParseResult result = fastloadsim::parseScript(script);
    if (!result.ok) {
        int lines = 1;
        for (char c : script) lines += c == '\n';
        FUZZ_CHECK(result.errorLine >= 1 && result.errorLine <= lines);
        FUZZ_CHECK(!result.error.empty());
        return 0;
    }
    for (const fastloadsim::Statement& statement : result.statements) {
        // The password is everything after LOGON's first comma; the echo
        // stops at that comma.
        if (!std::holds_alternative<fastloadsim::LogonStatement>(statement.command)) continue;
        const size_t comma = statement.echo.find(',');
        FUZZ_CHECK(comma != std::string::npos && comma + 1 == statement.echo.size());
    }
    return 0;
}
