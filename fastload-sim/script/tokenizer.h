#pragma once
// Tokens of one statement's text. Names are words (letters, digits, _, $, #
// and any byte above 127, not starting with a digit) or double-quoted with ""
// for a quote inside; strings are single-quoted with '' inside.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fastloadsim {

enum class TokenKind { word, quotedName, string, number, symbol, end };

struct Token {
    TokenKind kind = TokenKind::end;
    std::string text;   // a word as written, a quoted name or string without its quotes
    size_t offset = 0;  // first byte in the statement's text
    size_t endOffset = 0;
    int line = 0;
};

struct TokenizeResult {
    bool ok = false;
    std::vector<Token> tokens;  // ends with one TokenKind::end
    int errorLine = 0;
    std::string error;
};

TokenizeResult tokenize(const std::string& text, int firstLine);

// A blank between the words of a statement, as the tokenizer skips it; a line
// feed, which also ends a line, is not one.
bool isBlank(char c);
// Where the first word of `text` at or after `at` starts: past blanks and line
// feeds. The splitter, the parser and the echo must skip the same characters
// before a statement's key word, or one of them could miss a LOGON.
size_t firstWordAt(std::string_view text, size_t at = 0);

// Whether the key word LOGON starts at `at`, read as the tokenizer reads
// words: its five letters in any case, followed by nothing that could
// continue a name. The one test of it: the script splitter, the parser and
// the echo must agree on which statement carries a password.
bool startsWithLogonKeyword(std::string_view text, size_t at);

}  // namespace fastloadsim
