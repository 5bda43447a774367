#pragma once
// A column type of the form date(FORMAT), time(FORMAT) or timestamp(FORMAT):
// the FORMAT in the letters of a FastLoad FORMAT phrase (YYYY, MM, DD, HH,
// MI, SS, S(n), any case, and separators between them, an upper-case T
// among them), and the conversion
// of a CSV value written so into the ANSI text that FastLoad reads into a
// DATE, TIME or TIMESTAMP column without a FORMAT of its own: 2026-12-24,
// 13:45:00, 2026-12-24 13:45:00 (with .f… for S(n)).
#include <QString>
#include <cstddef>
#include <string>
#include <vector>

class TemporalFormat {
public:
    enum class Kind { date, time, timestamp };

    // The format of a type suffix such as "date(DD.MM.YYYY)" (without the
    // colon); false with the reason when the FORMAT lacks a part its kind
    // needs, holds one twice or holds letters that are none of the above.
    static bool parse(Kind kind, const QString& format, TemporalFormat* out, QString* problem);

    // The value as ANSI text into `out`; false when it does not fit the
    // format or names no real day or time.
    bool convert(const char* bytes, size_t length, std::string* out) const;

    Kind kind() const { return kindOf; }
    const QString& text() const { return formatText; }
    // "date", "time" or "timestamp".
    static const char* kindName(Kind kind);

private:
    enum class Part { year, month, day, hour, minute, second, fraction, literal };
    struct Element {
        Part part;
        int width;     // digits at most (year: exactly); fraction: n of S(n)
        char literal;  // Part::literal
    };
    Kind kindOf = Kind::date;
    QString formatText;
    std::vector<Element> elements;
    int fractionDigits = 0;
};
