/*
 * Compiles a column's date or time format once into a list of elements, then uses that list to
 * turn each field into ANSI text. parse() matches the parts in any case and checks that they suit
 * the kind; convert() walks the elements and the field side by side, checks the ranges and prints
 * the values in fixed order. The Part value of a field part doubles as its index in both `seen`
 * and `values`.
 */
#include "console/csv/csv_temporal_format.h"

#include <cstdio>

namespace {

// 2024 and 2000 are leap years, 1900 is not.
bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `month` must be 1 to 12, as it indexes the table.
int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

}  // namespace

const char* TemporalFormat::kindName(Kind kind) {
    switch (kind) {
        case Kind::date:
            return "date";
        case Kind::time:
            return "time";
        case Kind::timestamp:
            break;
    }
    return "timestamp";
}

// `*out` is assigned only on success and `*problem` only on failure, so a refused format leaves
// the caller's old one intact.
bool TemporalFormat::parse(Kind kind, const QString& format, TemporalFormat* out,
                           QString* problem) {
    TemporalFormat f;
    f.kindOf = kind;
    f.formatText = format;
    const QString upper = format.toUpper();
    bool seen[7] = {};
    // Each part has a single slot in convert()'s values, so a second MM would overwrite the first;
    // it is refused here.
    const auto add = [&](Part part, int width, const char* name) {
        if (seen[static_cast<int>(part)]) {
            *problem =
                QStringLiteral("the format \"%1\" holds %2 twice").arg(format, QLatin1String(name));
            return false;
        }
        seen[static_cast<int>(part)] = true;
        f.elements.push_back(Element{part, width, 0});
        return true;
    };
    qsizetype k = 0;
    while (k < upper.size()) {
        const QStringView rest = QStringView(upper).mid(k);
        bool ok = true;
        if (rest.startsWith(u"YYYY")) {
            ok = add(Part::year, 4, "YYYY");
            k += 4;
        } else if (rest.startsWith(u"MM")) {
            ok = add(Part::month, 2, "MM");
            k += 2;
        } else if (rest.startsWith(u"DD")) {
            ok = add(Part::day, 2, "DD");
            k += 2;
        } else if (rest.startsWith(u"HH")) {
            ok = add(Part::hour, 2, "HH");
            k += 2;
        } else if (rest.startsWith(u"MI")) {
            ok = add(Part::minute, 2, "MI");
            k += 2;
        } else if (rest.startsWith(u"SS")) {
            ok = add(Part::second, 2, "SS");
            k += 2;
        } else if (rest.size() >= 4 && rest[0] == u'S' && rest[1] == u'(' && rest[3] == u')' &&
                   rest[2] >= u'1' && rest[2] <= u'6') {
            // S(3) gives 3, used both as the most digits read and as the digits printed.
            f.fractionDigits = rest[2].unicode() - u'0';
            ok = add(Part::fraction, f.fractionDigits, "S(n)");
            k += 4;
        } else if ((rest[0].isLetterOrNumber() && format[k] != u'T') || rest[0].unicode() >= 0x80) {
            *problem = QStringLiteral(
                           "the format \"%1\" holds \"%2\", which is none of YYYY, MM, DD, HH, "
                           "MI, SS and S(n) (n from 1 to 6)")
                           .arg(format, rest.left(rest[0] == u'S' ? 4 : 1).toString());
            return false;
        } else {
            // Separators, and the T of ISO 8601 between the day and the hour.
            f.elements.push_back(Element{Part::literal, 1, static_cast<char>(format[k].unicode())});
            ++k;
        }
        if (!ok) return false;
    }
    const bool date = kind != Kind::time;
    const bool time = kind != Kind::date;
    const struct {
        Part part;
        bool needed;
        bool allowed;
        const char* name;
    } rules[] = {
        {Part::year, date, date, "YYYY"},      {Part::month, date, date, "MM"},
        {Part::day, date, date, "DD"},         {Part::hour, time, time, "HH"},
        {Part::minute, time, time, "MI"},      {Part::second, false, time, "SS"},
        {Part::fraction, false, time, "S(n)"},
    };
    for (const auto& r : rules) {
        const bool has = seen[static_cast<int>(r.part)];
        // A part passes when it is present and needed, absent and not needed, or present and
        // merely allowed. SS in a time format may thus be there or not, while HH in a date format
        // is refused.
        if (has == r.needed || (has && r.allowed)) continue;
        *problem = has ? QStringLiteral("a %1 format has no %2, as \"%3\" does")
                             .arg(QLatin1String(kindName(kind)), QLatin1String(r.name), format)
                       : QStringLiteral("the %1 format \"%2\" has no %3")
                             .arg(QLatin1String(kindName(kind)), format, QLatin1String(r.name));
        return false;
    }
    if (seen[static_cast<int>(Part::fraction)] && !seen[static_cast<int>(Part::second)]) {
        *problem = QStringLiteral("the format \"%1\" has S(n) without SS").arg(format);
        return false;
    }
    *out = std::move(f);
    return true;
}

// Returns false, with `*out` untouched, when the field does not match the format or names no real
// date or time. With DD.MM.YYYY, "1.2.2026" gives "2026-02-01".
bool TemporalFormat::convert(const char* bytes, size_t length, std::string* out) const {
    const char* p = bytes;
    const char* const end = bytes + length;
    // Parts the format lacks keep these defaults: with HH:MI, "9:05" becomes "09:05:00".
    int values[7] = {0, 1, 1, 0, 0, 0, 0};
    for (const Element& e : elements) {
        if (e.part == Part::literal) {
            if (p == end || *p != e.literal) return false;
            ++p;
            continue;
        }
        // Up to the part's width: a spreadsheet writes 1.2.2026 as well as
        // 01.02.2026; the year always has its four digits.
        int digits = 0;
        int value = 0;
        // Digits are taken greedily up to the width, at most six, so `value` cannot overflow.
        // Without separators short parts therefore shift the rest: under DDMMYYYY "1022026" reads
        // as 10, 22 and 026, and the three-digit year is refused.
        while (p != end && digits < e.width && *p >= '0' && *p <= '9') {
            value = value * 10 + (*p - '0');
            ++digits;
            ++p;
        }
        if (digits == 0 || (e.part == Part::year && digits != 4)) return false;
        if (e.part == Part::fraction) {
            // Missing digits are trailing zeros of the fraction: under S(3) "5" becomes 500 and
            // "05" becomes 50, printed as .500 and .050.
            for (int k = digits; k < e.width; ++k) value *= 10;
        }
        values[static_cast<int>(e.part)] = value;
    }
    // Text left over after the last element, such as a time behind a date, is a mismatch.
    if (p != end) return false;
    const int year = values[0], month = values[1], day = values[2];
    const int hour = values[3], minute = values[4], second = values[5];
    // The month's range is tested before daysInMonth is called, which relies on it.
    if (kindOf != Kind::time &&
        (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)))
        return false;
    // 24:00 and a leap second's 60 are refused.
    if (kindOf != Kind::date && (hour > 23 || minute > 59 || second > 59)) return false;
    // The longest result, a timestamp with six fraction digits, takes 26 characters and the
    // terminator.
    char text[40];
    int n = 0;
    if (kindOf != Kind::time)
        n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "%04d-%02d-%02d", year,
                           month, day);
    if (kindOf == Kind::timestamp) text[n++] = ' ';
    if (kindOf != Kind::date) {
        n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "%02d:%02d:%02d", hour,
                           minute, second);
        if (fractionDigits > 0)
            n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ".%0*d",
                               fractionDigits, values[6]);
    }
    // The length is passed because the space put in by hand and the pieces around it are tracked
    // by `n`.
    out->assign(text, static_cast<size_t>(n));
    return true;
}
