#pragma once
// How a CSV input is written, when not as RFC 4180 in UTF-8: the separator
// and quote bytes, a text that stands for a missing value, the decimal
// separator, the character encoding and lines before the header.
#include <cstdint>
#include <string>

enum class InputEncoding { utf8, latin1, windows1252, utf16 };

struct CsvDialect {
    char separator = ',';
    bool separatorGiven = false;  // a separator hint is only offered when none was given
    char quote = '"';
    // Not empty: an unquoted field of these UTF-8 bytes is a missing value.
    std::string nullText;
    bool decimalComma = false;
    InputEncoding encoding = InputEncoding::utf8;
    int64_t skipLines = 0;  // line feeds before the header
};
