// The stand-in's script parser on any text: never a crash, a failure always
// names a line within the script, and no statement's echo shows a LOGON
// password.
#include <cstdint>
#include <string>
#include <variant>

#include "fastload-sim/statement_parser.h"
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
        const auto* logon = std::get_if<fastloadsim::LogonStatement>(&statement.command);
        if (logon == nullptr || logon->password.size() < 3) continue;
        // A password that also spells the rest of the statement proves nothing.
        const std::string visible = "logon " + logon->tdpid + "/" + logon->user + ",";
        if (visible.find(logon->password) != std::string::npos) continue;
        bool caseless = false;
        for (size_t i = 0; i + logon->password.size() <= statement.echo.size() && !caseless; ++i)
            caseless = statement.echo.compare(i, logon->password.size(), logon->password) == 0;
        FUZZ_CHECK(!caseless);
    }
    return 0;
}
