#include "fastload-sim/script/tokenizer.h"

namespace fastloadsim {

namespace {

bool isNameStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$' || c == '#' ||
           c >= 0x80;
}

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

size_t firstWordAt(std::string_view text, size_t at) {
    while (at < text.size() && (text[at] == '\n' || isBlank(text[at]))) ++at;
    return at < text.size() ? at : std::string_view::npos;
}

bool startsWithLogonKeyword(std::string_view text, size_t at) {
    if (at > text.size() || text.size() - at < 5) return false;
    static constexpr char keyword[] = "LOGON";
    for (size_t i = 0; i < 5; ++i) {
        const char c = text[at + i];
        if (c != keyword[i] && c != keyword[i] - 'A' + 'a') return false;
    }
    if (text.size() == at + 5) return true;
    const unsigned char next = static_cast<unsigned char>(text[at + 5]);
    return !isNameStart(next) && !isDigit(next);
}

TokenizeResult tokenize(const std::string& text, int firstLine) {
    TokenizeResult result;
    int line = firstLine;
    size_t at = 0;
    auto fail = [&](const std::string& message) {
        result.ok = false;
        result.tokens.clear();
        result.errorLine = line;
        result.error = message;
        return result;
    };
    while (at < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c == '\n') {
            ++line;
            ++at;
            continue;
        }
        if (isBlank(static_cast<char>(c))) {
            ++at;
            continue;
        }
        Token token;
        token.offset = at;
        token.line = line;
        if (isNameStart(c)) {
            token.kind = TokenKind::word;
            while (at < text.size() && (isNameStart(static_cast<unsigned char>(text[at])) ||
                                        isDigit(static_cast<unsigned char>(text[at]))))
                token.text += text[at++];
        } else if (isDigit(c)) {
            token.kind = TokenKind::number;
            while (at < text.size() && isDigit(static_cast<unsigned char>(text[at])))
                token.text += text[at++];
            if (at + 1 < text.size() && text[at] == '.' &&
                isDigit(static_cast<unsigned char>(text[at + 1]))) {
                token.text += text[at++];
                while (at < text.size() && isDigit(static_cast<unsigned char>(text[at])))
                    token.text += text[at++];
            }
        } else if (c == '"' || c == '\'') {
            token.kind = c == '"' ? TokenKind::quotedName : TokenKind::string;
            const char quote = static_cast<char>(c);
            ++at;
            bool closed = false;
            while (at < text.size()) {
                if (text[at] == quote) {
                    if (at + 1 < text.size() && text[at + 1] == quote) {
                        token.text += quote;
                        at += 2;
                        continue;
                    }
                    ++at;
                    closed = true;
                    break;
                }
                if (text[at] == '\n') ++line;
                token.text += text[at++];
            }
            if (!closed) return fail("a quoted text is not closed");
        } else if (c < 0x20 || c == 0x7F) {
            return fail("a control character (code " + std::to_string(c) + ") is not allowed here");
        } else {
            token.kind = TokenKind::symbol;
            token.text = std::string(1, static_cast<char>(c));
            ++at;
        }
        token.endOffset = at;
        result.tokens.push_back(std::move(token));
    }
    Token end;
    end.kind = TokenKind::end;
    end.offset = end.endOffset = text.size();
    end.line = line;
    result.tokens.push_back(end);
    result.ok = true;
    return result;
}

}  // namespace fastloadsim
