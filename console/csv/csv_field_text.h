#pragma once
// What a CSV field's bytes mean beyond the tokenizer's splitting: the
// backslash escapes of MySQL's and PostgreSQL's text exports, and the
// grouping character of numbers.
#include <cstddef>
#include <string>

// escape + N, the whole field: a missing value.
inline bool isEscapedNull(const char* bytes, size_t length, char escape) {
    return length == 2 && bytes[0] == escape && bytes[1] == 'N';
}

// The field with its escapes replaced into `out`: escape + t, n, r, 0, b,
// f, v, Z the control character MySQL and PostgreSQL write so, escape + any
// other byte (the escape itself, the separator, a line end, a quote) that
// byte; a lone escape at the end stays.
void decodeEscapes(const char* bytes, size_t length, char escape, std::string* out);

// The field as such an export writes it, appended to `out`: the escape,
// the separator and line ends escaped.
void appendEscaped(const char* bytes, size_t length, char escape, char separator, std::string* out);

enum class Grouping { none, removed, misplaced };
// The number without its grouping characters into `out` (removed), or none
// when it holds none; misplaced when one stands anywhere but between groups
// of three digits before the decimal separator (1.234.567,5 but not 12.34
// nor 1.234,5.6).
Grouping removeGrouping(const char* bytes, size_t length, char grouping, char decimal,
                        std::string* out);
