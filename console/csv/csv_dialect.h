#pragma once
// How a CSV input is written, when not as RFC 4180 in UTF-8: the separator
// and quote bytes, a text that stands for a missing value, the decimal
// separator, the character encoding and lines before the header.
#include <QStringList>
#include <cstdint>
#include <string>

enum class InputEncoding { utf8, latin1, windows1252, utf16 };

struct CsvDialect {
    char separator = ',';
    bool separatorGiven = false;  // a separator hint is only offered when none was given
    char quote = '"';
    bool quoting = true;  // false: --quote none, the quote byte is plain
    // Not 0: the byte that escapes the next one, as in MySQL's and
    // PostgreSQL's text exports; escape + N alone is a missing value.
    char escape = 0;
    // Not 0: the grouping character of numbers (1.234,56).
    char thousands = 0;
    // Not empty: the columns' names and types, in the header's form, in
    // place of the header's.
    QStringList columns;
    bool header = true;  // false: the first line is a record
    // Not empty: an unquoted field of these UTF-8 bytes is a missing value.
    std::string nullText;
    bool decimalComma = false;
    InputEncoding encoding = InputEncoding::utf8;
    int64_t skipLines = 0;  // line feeds before the header
};
