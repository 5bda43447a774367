#include "fastload-sim/script/statement_splitter.h"

#include "fastload-sim/script/tokenizer.h"
#include "fastload-sim/secure_memory.h"

namespace fastloadsim {

namespace {

bool isSpace(char c) { return c == '\n' || isBlank(c); }

class Splitter {
public:
    explicit Splitter(const std::string& s) : s(s) {}

    SplitResult run() {
        SplitResult result;
        // At most one statement per ';' or line, and never moved once made:
        // moving a short string copies its characters, a LOGON's password too.
        size_t most = 1;
        for (const char c : s) most += c == ';' || c == '\n';
        result.statements.reserve(most);
        for (;;) {
            if (!skipSpaceAndComments()) return fail(result);
            if (at >= s.size()) break;
            RawStatement statement;
            statement.line = line;
            if (s[at] == ';') {
                ++at;
                result.statements.push_back(statement);
                continue;
            }
            if (s[at] == '.') {
                ++at;
                statement.leadingPeriod = true;
            }
            const bool logon = startsWithLogon();
            // A LOGON text grows to its end at once, leaving no copies behind
            // in buffers it outgrew.
            if (logon) {
                const size_t end = s.find(';', at);
                statement.text.reserve((end == std::string::npos ? s.size() : end) - at);
            }
            const bool complete = statement.leadingPeriod
                                      ? readLine(&statement.text, logon)
                                      : readUntilSemicolon(&statement.text, logon);
            if (!complete) {
                secureWipe(&statement.text);
                return fail(result);
            }
            result.statements.push_back(std::move(statement));
        }
        result.ok = true;
        return result;
    }

private:
    SplitResult& fail(SplitResult& result) {
        // The statements before the failure stay: they run before the job
        // ends there (their texts are wiped by whoever parses them).
        result.ok = false;
        result.errorLine = errorLine;
        result.error = error;
        return result;
    }

    bool setError(int where, const std::string& message) {
        errorLine = where;
        error = message;
        return false;
    }

    bool commentAt() const { return at + 1 < s.size() && s[at] == '/' && s[at + 1] == '*'; }

    // Replaces a comment by blanks (line feeds kept) in *out when given.
    bool skipComment(std::string* out) {
        const int startLine = line;
        at += 2;
        if (out != nullptr) *out += "  ";
        while (at + 1 < s.size() && !(s[at] == '*' && s[at + 1] == '/')) {
            if (s[at] == '\n') ++line;
            if (out != nullptr) *out += s[at] == '\n' ? '\n' : ' ';
            ++at;
        }
        if (at + 1 >= s.size())
            return setError(startLine, "a comment that starts here is not closed with */");
        at += 2;
        if (out != nullptr) *out += "  ";
        return true;
    }

    bool skipSpaceAndComments() {
        while (at < s.size()) {
            if (s[at] == '\n') {
                ++line;
                ++at;
            } else if (isSpace(s[at])) {
                ++at;
            } else if (commentAt()) {
                if (!skipComment(nullptr)) return false;
            } else {
                break;
            }
        }
        return true;
    }

    bool startsWithLogon() const {
        size_t i = at;
        // Within the line: a period command ends with it.
        while (i < s.size() && isBlank(s[i])) ++i;
        return startsWithLogonKeyword(s, i);
    }

    // A quoted part, copied with its quotes; the opening quote is at `at`.
    bool readQuoted(std::string* out, bool oneLine) {
        const char quote = s[at];
        const int startLine = line;
        *out += s[at++];
        while (at < s.size()) {
            const char c = s[at];
            if (c == '\n') {
                if (oneLine)
                    return setError(startLine,
                                    "a quoted text that starts here is not closed on its line");
                ++line;
            }
            *out += c;
            ++at;
            if (c == quote) return true;  // a doubled quote opens the next part at once
        }
        return setError(startLine, "a quoted text that starts here is not closed");
    }

    bool readUntilSemicolon(std::string* out, bool logon) {
        const int startLine = line;
        while (at < s.size()) {
            const char c = s[at];
            if (c == ';') {
                ++at;
                return true;
            }
            if (commentAt() && !logon) {
                if (!skipComment(out)) return false;
                continue;
            }
            if ((c == '"' || c == '\'') && !logon) {
                if (!readQuoted(out, false)) return false;
                continue;
            }
            if (c == '\n') ++line;
            *out += c;
            ++at;
        }
        return setError(startLine, "the statement that starts here does not end with ';'");
    }

    bool readLine(std::string* out, bool logon) {
        while (at < s.size() && s[at] != '\n') {
            const char c = s[at];
            if (c == ';') {
                ++at;
                return true;
            }
            if (commentAt() && !logon) {
                const int before = line;
                if (!skipComment(out)) return false;
                if (line != before) return true;  // the comment ended the line
                continue;
            }
            if ((c == '"' || c == '\'') && !logon) {
                if (!readQuoted(out, true)) return false;
                continue;
            }
            *out += c;
            ++at;
        }
        return true;
    }

    const std::string& s;
    size_t at = 0;
    int line = 1;
    int errorLine = 0;
    std::string error;
};

}  // namespace

SplitResult splitScript(const std::string& script) { return Splitter(script).run(); }

}  // namespace fastloadsim
