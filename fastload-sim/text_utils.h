#pragma once
// Small text helpers: ASCII case folding (Teradata key words and, like
// SQLite, names compare without regard to ASCII case), UTF-8 checks, and
// quoting of SQLite identifiers.
#include <cstddef>
#include <string>
#include <string_view>

namespace fastloadsim {

bool equalsIgnoreCase(std::string_view a, std::string_view b);
std::string toUpperAscii(std::string_view text);

// Every byte below 0x80.
bool isAscii(std::string_view text);
// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);
// Code points of valid UTF-8.
size_t countCodePoints(std::string_view utf8);
// True when every code point of valid UTF-8 is at most U+00FF.
bool isLatin1(std::string_view utf8);
// Line (from 1) of the first byte that is not valid UTF-8, 0 when all is.
int firstInvalidUtf8Line(std::string_view text);

// "name" with every double quote doubled, for SQL text.
std::string quoteIdentifier(std::string_view name);

std::string trimBlanks(std::string_view text);
// The same part of `text`, without a copy.
std::string_view trimmedBlanks(std::string_view text);

}  // namespace fastloadsim
