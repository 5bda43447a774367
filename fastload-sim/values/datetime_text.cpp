#include "fastload-sim/values/datetime_text.h"

#include <cstdio>
#include <vector>

#include "fastload-sim/error_codes.h"
#include "fastload-sim/text_utils.h"

namespace fastloadsim {

namespace {

enum class Part {
    year,
    monthName,     // MMMM
    monthAbbrev,   // MMM
    month,         // MM
    day,           // DD
    hour,          // HH
    minute,        // MI
    second,        // SS
    fraction,      // S(n): exactly `digits`
    fractionFree,  // S(F): 1 to 6
    separator,     // `literal`
};

struct Element {
    Part part;
    char literal = 0;
    int digits = 0;
};

constexpr int maxFractionDigits = 6;

const char* const monthNames[] = {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                                  "MAY",       "JUNE",     "JULY",     "AUGUST",
                                  "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};

bool startsWithIgnoreCase(std::string_view text, size_t at, std::string_view word) {
    return text.size() - at >= word.size() && equalsIgnoreCase(text.substr(at, word.size()), word);
}

// The elements of `format`, or why it has none.
std::string splitFormat(std::string_view format, std::vector<Element>* out) {
    out->clear();
    size_t at = 0;
    while (at < format.size()) {
        const char c = format[at];
        auto take = [&](Part part, size_t length) {
            out->push_back({part, 0, 0});
            at += length;
        };
        if (startsWithIgnoreCase(format, at, "YYYY")) {
            take(Part::year, 4);
        } else if (startsWithIgnoreCase(format, at, "Y4")) {
            take(Part::year, 2);
        } else if (startsWithIgnoreCase(format, at, "MMMM")) {
            take(Part::monthName, 4);
        } else if (startsWithIgnoreCase(format, at, "MMM")) {
            take(Part::monthAbbrev, 3);
        } else if (startsWithIgnoreCase(format, at, "MM")) {
            take(Part::month, 2);
        } else if (startsWithIgnoreCase(format, at, "DD")) {
            take(Part::day, 2);
        } else if (startsWithIgnoreCase(format, at, "HH")) {
            take(Part::hour, 2);
        } else if (startsWithIgnoreCase(format, at, "MI")) {
            take(Part::minute, 2);
        } else if (startsWithIgnoreCase(format, at, "SS")) {
            take(Part::second, 2);
        } else if (startsWithIgnoreCase(format, at, "S(F)")) {
            take(Part::fractionFree, 4);
        } else if (startsWithIgnoreCase(format, at, "S(") && at + 3 < format.size() &&
                   format[at + 2] >= '1' && format[at + 2] <= '0' + maxFractionDigits &&
                   format[at + 3] == ')') {
            out->push_back({Part::fraction, 0, format[at + 2] - '0'});
            at += 4;
        } else if (c == '-' || c == '/' || c == '.' || c == ',' || c == ':' || c == ' ' ||
                   c == 'T' || c == 't') {
            out->push_back({Part::separator, c == 't' ? 'T' : c, 0});
            ++at;
        } else if (c == 'B' || c == 'b') {
            out->push_back({Part::separator, ' ', 0});
            ++at;
        } else {
            return "the FORMAT element at '" + std::string(format.substr(at)) +
                   "' is not supported (YYYY, MMMM, MMM, MM, DD, HH, MI, SS, S(n), S(F) and the "
                   "separators - / . , : T B)";
        }
    }
    return "";
}

bool hasDate(TypeKind kind) { return kind == TypeKind::date || kind == TypeKind::timestamp; }
bool hasTime(TypeKind kind) { return kind == TypeKind::time || kind == TypeKind::timestamp; }

int errorFor(TypeKind kind) {
    switch (kind) {
        case TypeKind::date:
            return errorInvalidDate;
        case TypeKind::time:
            return errorInvalidTime;
        default:
            return errorInvalidTimestamp;
    }
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

bool validDate(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= daysInMonth(year, month);
}

struct Fields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int fraction = 0;          // microseconds
    bool extraDigits = false;  // a non-zero digit past the sixth
};

// Exactly `count` digits at `at`.
bool readDigits(std::string_view text, size_t* at, int count, int* value) {
    if (text.size() - *at < static_cast<size_t>(count)) return false;
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[*at + static_cast<size_t>(i)];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    *at += static_cast<size_t>(count);
    *value = v;
    return true;
}

// `minimum` to `maximum` digits of a fraction, read as microseconds.
bool readFraction(std::string_view text, size_t* at, int minimum, int maximum, Fields* f) {
    int count = 0, micro = 0;
    while (*at < text.size() && count < maximum && text[*at] >= '0' && text[*at] <= '9') {
        if (count < maxFractionDigits)
            micro = micro * 10 + (text[*at] - '0');
        else if (text[*at] != '0')
            f->extraDigits = true;
        ++count;
        ++*at;
    }
    if (count < minimum) return false;
    for (int i = count; i < maxFractionDigits; ++i) micro *= 10;
    f->fraction = micro;
    return true;
}

bool readMonthName(std::string_view text, size_t* at, bool abbreviated, int* month) {
    for (int m = 0; m < 12; ++m) {
        const std::string_view name(monthNames[m]);
        const std::string_view word = abbreviated ? name.substr(0, 3) : name;
        if (startsWithIgnoreCase(text, *at, word)) {
            *at += word.size();
            *month = m + 1;
            return true;
        }
    }
    return false;
}

bool readByFormat(std::string_view text, const std::vector<Element>& elements, Fields* f) {
    size_t at = 0;
    for (size_t i = 0; i < elements.size(); ++i) {
        const Element& e = elements[i];
        bool ok = true;
        switch (e.part) {
            case Part::year:
                ok = readDigits(text, &at, 4, &f->year);
                break;
            case Part::monthName:
                ok = readMonthName(text, &at, false, &f->month);
                break;
            case Part::monthAbbrev:
                ok = readMonthName(text, &at, true, &f->month);
                break;
            case Part::month:
                ok = readDigits(text, &at, 2, &f->month);
                break;
            case Part::day:
                ok = readDigits(text, &at, 2, &f->day);
                break;
            case Part::hour:
                ok = readDigits(text, &at, 2, &f->hour);
                break;
            case Part::minute:
                ok = readDigits(text, &at, 2, &f->minute);
                break;
            case Part::second:
                ok = readDigits(text, &at, 2, &f->second);
                break;
            case Part::fraction:
                ok = readFraction(text, &at, e.digits, e.digits, f);
                break;
            case Part::fractionFree:
                // Digits past the sixth are read so that zeros may pass.
                ok = readFraction(text, &at, 1, 64, f);
                break;
            case Part::separator: {
                const bool fractionNext = e.literal == '.' && i + 1 < elements.size() &&
                                          (elements[i + 1].part == Part::fraction ||
                                           elements[i + 1].part == Part::fractionFree);
                if (fractionNext && at == text.size() && i + 2 == elements.size()) return true;
                ok = at < text.size() && text[at] == e.literal;
                if (ok) ++at;
                break;
            }
        }
        if (!ok) return false;
    }
    return at == text.size();
}

// Fraction digits beyond the column's precision must be zeros.
bool fractionFits(const TeradataType& type, const Fields& f) {
    if (f.extraDigits) return false;
    int dropped = 1;
    for (int i = type.precision; i < maxFractionDigits; ++i) dropped *= 10;
    return f.fraction % dropped == 0;
}

std::string isoText(const TeradataType& type, const Fields& f) {
    char buffer[48];
    std::string out;
    if (hasDate(type.kind)) {
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", f.year, f.month, f.day);
        out = buffer;
    }
    if (hasTime(type.kind)) {
        if (!out.empty()) out += ' ';
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", f.hour, f.minute, f.second);
        out += buffer;
        if (type.precision > 0) {
            std::snprintf(buffer, sizeof buffer, ".%06d", f.fraction);
            out.append(buffer, 1 + static_cast<size_t>(type.precision));
        }
    }
    return out;
}

const char* defaultFormat(TypeKind kind) {
    switch (kind) {
        case TypeKind::date:
            return "YYYY-MM-DD";
        case TypeKind::time:
            return "HH:MI:SS.S(F)";
        default:
            return "YYYY-MM-DD HH:MI:SS.S(F)";
    }
}

}  // namespace

std::string dateTimeFormatProblem(std::string_view format, const TeradataType& type) {
    std::vector<Element> elements;
    if (std::string problem = splitFormat(format, &elements); !problem.empty()) return problem;
    bool seen[static_cast<int>(Part::separator) + 1] = {};
    for (const Element& e : elements) {
        if (e.part == Part::separator) continue;
        const int group = e.part == Part::monthName || e.part == Part::monthAbbrev
                              ? static_cast<int>(Part::month)
                          : e.part == Part::fractionFree ? static_cast<int>(Part::fraction)
                                                         : static_cast<int>(e.part);
        if (seen[group]) return "the FORMAT '" + std::string(format) + "' names a part twice";
        seen[group] = true;
    }
    const bool date = seen[static_cast<int>(Part::year)] || seen[static_cast<int>(Part::month)] ||
                      seen[static_cast<int>(Part::day)];
    const bool fullDate = seen[static_cast<int>(Part::year)] &&
                          seen[static_cast<int>(Part::month)] && seen[static_cast<int>(Part::day)];
    const bool time = seen[static_cast<int>(Part::hour)] || seen[static_cast<int>(Part::minute)] ||
                      seen[static_cast<int>(Part::second)] ||
                      seen[static_cast<int>(Part::fraction)];
    const bool fullTime = seen[static_cast<int>(Part::hour)] &&
                          seen[static_cast<int>(Part::minute)] &&
                          seen[static_cast<int>(Part::second)];
    const std::string what =
        "the FORMAT '" + std::string(format) + "' of a " + typeText(type) + " column";
    if (hasDate(type.kind) && !fullDate) return what + " needs YYYY, MM (or MMM) and DD";
    if (!hasDate(type.kind) && date) return what + " cannot hold a date";
    if (hasTime(type.kind) && !fullTime) return what + " needs HH, MI and SS";
    if (!hasTime(type.kind) && time) return what + " cannot hold a time of day";
    return "";
}

int dateTimeFromText(std::string_view text, std::string_view format, const TeradataType& type,
                     std::string* out) {
    std::vector<Element> elements;
    splitFormat(format.empty() ? std::string_view(defaultFormat(type.kind)) : format, &elements);
    const int error = errorFor(type.kind);
    const std::string_view value = trimmedBlanks(text);
    Fields f;
    if (!readByFormat(value, elements, &f)) return error;
    if (hasDate(type.kind) && !validDate(f.year, f.month, f.day)) return error;
    if (hasTime(type.kind) && (f.hour > 23 || f.minute > 59 || f.second > 59)) return error;
    if (hasTime(type.kind) && !fractionFits(type, f)) return error;
    *out = isoText(type, f);
    return noError;
}

int dateFromInteger(int64_t value, std::string* out) {
    // Years before 1900 are negative values.
    const int64_t shifted = value + 19000000;
    if (shifted < 0) return errorInvalidDate;
    Fields f;
    f.year = static_cast<int>(shifted / 10000);
    f.month = static_cast<int>(shifted / 100 % 100);
    f.day = static_cast<int>(shifted % 100);
    if (shifted > 99991231 || !validDate(f.year, f.month, f.day)) return errorInvalidDate;
    TeradataType date;
    date.kind = TypeKind::date;
    *out = isoText(date, f);
    return noError;
}

}  // namespace fastloadsim
