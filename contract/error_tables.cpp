#include "contract/error_tables.h"

#include <cstddef>

namespace contract {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Where `word` (lower case ASCII) is in `text` from `from` on, in any case;
// npos when nowhere.
size_t findInAnyCase(std::string_view text, std::string_view word, size_t from) {
    for (size_t at = from; at + word.size() <= text.size(); ++at) {
        size_t k = 0;
        while (k < word.size() && lower(text[at + k]) == word[k]) ++k;
        if (k == word.size()) return at;
    }
    return std::string_view::npos;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A name ends at a blank, a comma or a semicolon.
bool endsName(char c) { return isBlank(c) || c == ',' || c == ';'; }

size_t skipBlanks(std::string_view text, size_t at) {
    while (at < text.size() && isBlank(text[at])) ++at;
    return at;
}

size_t nameEnd(std::string_view text, size_t at) {
    while (at < text.size() && !endsName(text[at])) ++at;
    return at;
}

// "ERRORFILES first, second" at `at` (just after the keyword): false when
// what follows is not two names.
bool readErrorFiles(std::string_view script, size_t at, ErrorTables* tables) {
    const size_t firstAt = skipBlanks(script, at);
    if (firstAt == at) return false;  // the keyword runs on into a word
    const size_t firstEnd = nameEnd(script, firstAt);
    if (firstEnd == firstAt) return false;
    const size_t comma = skipBlanks(script, firstEnd);
    if (comma >= script.size() || script[comma] != ',') return false;
    const size_t secondAt = skipBlanks(script, comma + 1);
    const size_t secondEnd = nameEnd(script, secondAt);
    if (secondEnd == secondAt) return false;
    tables->first = std::string(script.substr(firstAt, firstEnd - firstAt));
    tables->second = std::string(script.substr(secondAt, secondEnd - secondAt));
    return true;
}

}  // namespace

std::string withTableName(std::string_view script, std::string_view tableName) {
    constexpr std::string_view placeholder = "<tablename>";
    std::string filled;
    size_t from = 0;
    for (size_t at; (at = findInAnyCase(script, placeholder, from)) != std::string_view::npos;
         from = at + placeholder.size()) {
        filled += script.substr(from, at - from);
        filled += tableName;
    }
    filled += script.substr(from);
    return filled;
}

ErrorTables errorTablesOf(std::string_view script, std::string_view tableName) {
    ErrorTables tables;
    if (script.empty()) {
        tables.first = std::string(tableName) + errorTable1Suffix;
        tables.second = std::string(tableName) + errorTable2Suffix;
        return tables;
    }
    // A script of the user's own: the names its BEGIN LOADING gives.
    const std::string filled = withTableName(script, tableName);
    constexpr std::string_view keyword = "errorfiles";
    for (size_t at = findInAnyCase(filled, keyword, 0); at != std::string_view::npos;
         at = findInAnyCase(filled, keyword, at + 1)) {
        if (readErrorFiles(filled, at + keyword.size(), &tables)) return tables;
    }
    return ErrorTables();
}

}  // namespace contract
