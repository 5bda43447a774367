/*
 * Each function turns the facts of one fault into a new QString, and no state is kept between
 * calls. Messages tied to a line start from place(), while the cell messages take that text
 * ready-made as placeText and append their own words. Input values pass through shownValue(),
 * which bounds their length, and separators through separatorName(), so both look the same in
 * every message that shows them. Column arguments count from 0 and gain 1 on the way into the
 * text.
 */
#include "console/csv/csv_read_errors.h"

#include <QLatin1String>
#include <algorithm>

namespace csverrors {

namespace {

// "tabs" or "';'": what a line holds.
QString heldName(char c) { return c == '\t' ? QStringLiteral("tabs") : separatorName(c); }

}  // namespace

// The number goes into the literal before the source is joined on, so a source name that itself
// holds "%1" is left as it is.
QString place(const QString& source, int64_t line) {
    return source + QStringLiteral(": line %1").arg(line);
}

QString place(const QString& source, int64_t line, size_t column, const QString& headerText) {
    return place(source, line) +
           QStringLiteral(", column %1 (\"%2\")").arg(column + 1).arg(headerText);
}

// Counts bytes, not characters. Up to 40 bytes are shown whole; bytes that are not UTF-8 come out
// as replacement characters, so a broken value can still be shown.
QString shownValue(const char* bytes, size_t length) {
    constexpr size_t limit = 40;
    if (length <= limit) return QString::fromUtf8(bytes, static_cast<qsizetype>(length));
    // bytes[40] exists here, as length is over 40. While the byte at the cut continues a
    // character, the cut moves back: a two-byte character at 39 and 40 moves it to 39, and the
    // character is left out whole.
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;
    return QString::fromUtf8(bytes, static_cast<qsizetype>(cut)) + QStringLiteral("...");
}

// A tab gets a word because it would be invisible between quote marks; any other character stands
// in single quotes, such as ';'.
QString separatorName(char c) {
    return c == '\t' ? QStringLiteral("tab") : QStringLiteral("'%1'").arg(QLatin1Char(c));
}

QString cannotOpen(const QString& source, const QString& reason) {
    return source + QStringLiteral(": cannot open: ") + reason;
}

QString cannotRead(const QString& source, const QString& reason) {
    return source + QStringLiteral(": cannot read: ") + reason;
}

QString notOfTheEncoding(const QString& source, const QString& reason) {
    return source + QStringLiteral(": ") + reason;
}

QString utf16ByteOrderMark(const QString& source) {
    return source + QStringLiteral(
                        ": the file begins with a UTF-16 byte order mark; give "
                        "--encoding utf-16");
}

QString encodingHint() { return QStringLiteral("--encoding names the input's character encoding"); }

// `line` must be the record's first line, as the text says so; with quoted line breaks the record
// may run on far past it.
QString outOfMemory(const QString& source, int64_t line) {
    return place(source, line) +
           QStringLiteral(": out of memory: the record that begins on this line does not fit");
}

// separatorHint is appended as it stands, so it must be empty or bring its own leading "; ", as
// the result of headerSeparatorHint() does.
QString brokenQuoting(const QString& source, int64_t line, char quote, char separator,
                      const QString& separatorHint) {
    const QString quoteName = QStringLiteral("'%1'").arg(QLatin1Char(quote));
    return place(source, line) +
           QStringLiteral(
               ": broken quoting (a quote %1 inside an unquoted field, "
               "or something other than the separator %2 or a line "
               "end after a closing quote)")
               .arg(quoteName, separatorName(separator)) +
           separatorHint;
}

// The reader passes the first line of the open record, since the end of the file would not show
// where to look for the quote.
QString quoteNotClosed(const QString& source, int64_t line) {
    return place(source, line) +
           QStringLiteral(": a quoted field is not closed before the end of the file");
}

// The source goes in after the line number, so that a "%2" in a file name is not filled by
// mistake.
QString quotingHint(const QString& source, int64_t line) {
    return QStringLiteral(
               "look at line %1 of %2: --delimiter and --quote name the input's "
               "separator and quote character")
        .arg(line)
        .arg(source);
}

// Tries the three in this order and names the first one found: "a|b;c" suggests ';'. The separator
// in use is not known here, so the caller decides whether the hint applies.
QString headerSeparatorHint(const char* begin, const char* end) {
    for (const char c : {';', '\t', '|'}) {
        if (std::find(begin, end, c) == end) continue;
        return QStringLiteral(
                   "; the header line holds %1: if that separates the fields, "
                   "give --delimiter %2")
            .arg(heldName(c), separatorName(c));
    }
    return QString();
}

QString noHeaderLine(const QString& source, int64_t skipLines) {
    QString after;
    // With no skipped lines `after` stays empty; one line has its own wording, and 3 gives "after
    // the 3 lines".
    if (skipLines == 1)
        after = QStringLiteral(" after the line that --skip-lines skips");
    else if (skipLines > 1)
        after = QStringLiteral(" after the %1 lines that --skip-lines skips").arg(skipLines);
    return source + QStringLiteral(": the file has no header line") + after;
}

// Names the column by number alone, as its text cannot be decoded for showing.
QString headerNotUtf8(const QString& source, int64_t line, size_t column) {
    return place(source, line) +
           QStringLiteral(", column %1: the header is not valid UTF-8").arg(column + 1);
}

QString headerColumnRefused(const QString& source, int64_t line, size_t column, const QString& text,
                            const QString& problem, const QString& separatorHint) {
    return place(source, line) +
           QStringLiteral(", column %1 (\"%2\"): ").arg(column + 1).arg(text) + problem +
           separatorHint;
}

QString columnListRefused(const QString& problem) {
    return QStringLiteral("--columns: ") + problem;
}

QString fieldCountDiffers(const QString& placeText, size_t fields, bool fromColumnList,
                          size_t columns) {
    // Picks the singular for exactly 1, so 0 takes the plural: one field against three header
    // columns reads "the record has 1 field, the header names 3 columns".
    const auto counted = [](size_t n, const char* one, const char* many) {
        return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
    };
    return placeText + QStringLiteral(": the record has %1, %2 %3")
                           .arg(counted(fields, "field", "fields"),
                                fromColumnList ? QStringLiteral("--columns names")
                                               : QStringLiteral("the header names"),
                                counted(columns, "column", "columns"));
}

QString oneColumnHeaderHint(const QString& headerText, char separator, int64_t line,
                            const QString& source) {
    for (const char c : {';', '\t', '|', ','}) {
        // The separator in use cannot be the better one, so it is passed over; this is why the
        // comma can be in the list here. With ',' in use, "id;name" suggests ';', and with ';' in
        // use, "id,name" suggests ','.
        if (c == separator || !headerText.contains(QLatin1Char(c))) continue;
        return QStringLiteral(
                   "the header line holds %1, so it names one column: if %2 "
                   "separates the fields, give --delimiter %3 (line %4 of %5)")
            .arg(heldName(c), separatorName(c), separatorName(c))
            .arg(line)
            .arg(source);
    }
    return QString();
}

QString badRecordHint(int64_t line, const QString& source, const QString& why) {
    QString hint = QStringLiteral(
                       "fix line %1 of %2, or let --max-bad-rows N skip up to N such "
                       "rows (--rejects FILE lists them)")
                       .arg(line)
                       .arg(source);
    // The choice rests on the wording of the message: textNotUtf8() writes this phrase, and a
    // change there without one here would silently drop the encoding hint.
    if (why.contains(QLatin1String("not valid UTF-8")))
        hint += QStringLiteral("; ") + encodingHint();
    return hint;
}

// Only a quoted empty field is meant: an unquoted one stands for a missing value.
QString emptyInteger(const QString& placeText) {
    return placeText + QStringLiteral(
                           ": \"\" is not an integer (leave the field "
                           "empty, unquoted, for a missing value)");
}

// The bounds are fixed words in the text, so they must be kept in step with the conversion that
// refuses the value. 4294967295, the largest 32-bit unsigned number, is already outside.
QString notAnInteger(const QString& placeText, const char* bytes, size_t length) {
    return placeText + QStringLiteral(
                           ": \"%1\" is not an integer from 0 to 4294967294, all that "
                           "an \":int\" column holds (the host's unsigned integer "
                           "cells); \":float\" or \":text\" take other numbers")
                           .arg(shownValue(bytes, length));
}

QString emptyNumber(const QString& placeText) {
    return placeText + QStringLiteral(
                           ": \"\" is not a number (leave the field "
                           "empty, unquoted, for a missing value)");
}

QString notADecimalCommaNumber(const QString& placeText, const char* bytes, size_t length) {
    return placeText + QStringLiteral(
                           ": \"%1\" is not a decimal number with a "
                           "decimal comma (--decimal-comma), such as "
                           "\"-2,5\"")
                           .arg(shownValue(bytes, length));
}

QString outOfFloatRange(const QString& placeText, const char* bytes, size_t length) {
    return placeText + QStringLiteral(": \"%1\" is out of the range of a floating-point number")
                           .arg(shownValue(bytes, length));
}

QString notADecimalNumber(const QString& placeText, const char* bytes, size_t length,
                          bool suggestDecimalComma) {
    // Both arguments go in with one arg() call, which does not look for markers in what it
    // inserts. With two calls in a row, a value such as "5%2" would swallow the hint.
    return placeText + QStringLiteral(": \"%1\" is not a decimal number%2")
                           .arg(shownValue(bytes, length),
                                suggestDecimalComma
                                    ? QStringLiteral(" (--decimal-comma reads a comma "
                                                     "as the decimal separator)")
                                    : QString());
}

QString numericTextHoldsPeriod(const QString& placeText, const char* bytes, size_t length) {
    return placeText + QStringLiteral(
                           ": \"%1\" is a number for the load, with "
                           "a decimal comma (--decimal-comma), and "
                           "holds a period")
                           .arg(shownValue(bytes, length));
}

QString textNotUtf8(const QString& placeText) {
    return placeText + QStringLiteral(": the text is not valid UTF-8");
}

// The limit is in UTF-16 code units, not bytes or characters: a character beyond U+FFFF, such as
// an emoji, counts as two.
QString textTooLong(const QString& placeText, uint32_t maxUnits) {
    return placeText +
           QStringLiteral(": the text is longer than %1 UTF-16 code units").arg(maxUnits);
}

// With '.' as the grouping character, "1.234" has its group of three digits, while "12.34" does
// not.
QString misplacedGrouping(const QString& placeText, const char* bytes, size_t length,
                          char grouping) {
    return placeText + QStringLiteral(
                           ": \"%1\" has the grouping character %2 (--thousands) "
                           "where none can stand: only between groups of three "
                           "digits before the decimal separator")
                           .arg(shownValue(bytes, length), separatorName(grouping));
}

// kindName follows the article "a" in the sentence and is read as Latin-1. formatText may hold
// percent signs, since the single arg() call inserts it unchanged.
QString notATemporal(const QString& placeText, const char* bytes, size_t length,
                     const char* kindName, const QString& formatText) {
    return placeText + QStringLiteral(": \"%1\" is not a %2 written %3")
                           .arg(shownValue(bytes, length), QLatin1String(kindName), formatText);
}

}  // namespace csverrors
