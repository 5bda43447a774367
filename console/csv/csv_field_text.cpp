/*
 * Rewrites field bytes between their escaped or grouped form and their plain one. decodeEscapes()
 * and appendEscaped() are counterparts, one for reading and one for writing, while
 * removeGrouping() checks and strips a number's grouping in a single pass. The output strings
 * belong to the caller and must not hold the input bytes, since they are cleared or grown while
 * the input is still being read.
 */
#include "console/csv/csv_field_text.h"

#include <algorithm>

void decodeEscapes(const char* bytes, size_t length, char escape, std::string* out) {
    out->clear();
    const char* const end = bytes + length;
    for (const char* p = bytes; p != end; ++p) {
        if (*p != escape || p + 1 == end) {
            *out += *p;
            continue;
        }
        // Stepping over the escape consumes the pair as one, so an escaped escape followed by n
        // gives the escape and a plain n, not a line feed.
        ++p;
        switch (*p) {
            case 't':
                *out += '\t';
                break;
            case 'n':
                *out += '\n';
                break;
            case 'r':
                *out += '\r';
                break;
            case '0':
                *out += '\0';
                break;
            case 'b':
                *out += '\b';
                break;
            case 'f':
                *out += '\f';
                break;
            case 'v':
                *out += '\v';
                break;
            case 'Z':
                *out += '\x1A';
                break;
            default:
                *out += *p;
                break;
        }
    }
}

void appendEscaped(const char* bytes, size_t length, char escape, char separator,
                   std::string* out) {
    // A tab that is the separator becomes escape + t; under another separator it is written as it
    // is. The quote byte gets no escape of its own.
    for (const char* p = bytes; p != bytes + length; ++p) {
        const char c = *p;
        if (c == '\n') {
            *out += escape;
            *out += 'n';
        } else if (c == '\r') {
            *out += escape;
            *out += 'r';
        } else if (c == '\t' && separator == '\t') {
            *out += escape;
            *out += 't';
        } else if (c == '\0') {
            *out += escape;
            *out += '0';
        } else {
            if (c == escape || c == separator) *out += escape;
            *out += c;
        }
    }
}

Grouping removeGrouping(const char* bytes, size_t length, char grouping, char decimal,
                        std::string* out) {
    const char* const end = bytes + length;
    // Without a grouping character `out` is left untouched, so the caller has to go on with the
    // original bytes.
    if (std::find(bytes, end, grouping) == end) return Grouping::none;
    const char* p = bytes;
    out->clear();
    if (p != end && (*p == '-' || *p == '+')) *out += *p++;
    // The whole part: groups of digits, the first of one to three, the
    // others of three.
    int groupDigits = 0;
    bool firstGroup = true;
    for (; p != end && *p != decimal && *p != 'e' && *p != 'E'; ++p) {
        if (*p == grouping) {
            // No digits means a leading grouping character or two in a row. The first group may be
            // short, as the 1 in 1.234.567,5, but each later one needs exactly three.
            if (groupDigits == 0 || groupDigits > 3 || (!firstGroup && groupDigits != 3))
                return Grouping::misplaced;
            firstGroup = false;
            groupDigits = 0;
            continue;
        }
        // Bytes other than digits are copied uncounted; whether the rest is a number is not
        // checked here.
        if (*p >= '0' && *p <= '9') ++groupDigits;
        *out += *p;
    }
    // The last group has no grouping character after it to trigger the check above: 12.34 ends the
    // loop with two digits and is refused here.
    if (!firstGroup && groupDigits != 3) return Grouping::misplaced;
    if (std::find(p, end, grouping) != end) return Grouping::misplaced;
    out->append(p, end);
    return Grouping::removed;
}
