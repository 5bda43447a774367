#pragma once
// The words of the CSV reader's faults: where a fault stands (the source, its
// line, its column), what went wrong, and the hint that helps. Only a fault
// builds them; nothing here runs per field.
//
// Lines are counted from 1, columns from 0 in the arguments and from 1 in
// the text.
#include <QString>
#include <cstddef>
#include <cstdint>

namespace csverrors {

// "SOURCE: line N".
QString place(const QString& source, int64_t line);
// "SOURCE: line N, column J (\"HEADER TEXT\")".
QString place(const QString& source, int64_t line, size_t column, const QString& headerText);
// A field's value for a message: its start, cut at a character boundary.
QString shownValue(const char* bytes, size_t length);
// How a separator is named in a message and on the command line.
QString separatorName(char c);

// --- The input's bytes.
QString cannotOpen(const QString& source, const QString& reason);
QString cannotRead(const QString& source, const QString& reason);
// The transcoder's reason, after the source.
QString notOfTheEncoding(const QString& source, const QString& reason);
QString utf16ByteOrderMark(const QString& source);
QString encodingHint();
QString outOfMemory(const QString& source, int64_t line);

// --- The quoting.
QString brokenQuoting(const QString& source, int64_t line, char quote, char separator,
                      const QString& separatorHint);
QString quoteNotClosed(const QString& source, int64_t line);
QString quotingHint(const QString& source, int64_t line);

// --- The header.
// What a header line of [begin, end) suggests when it holds another common
// separator: "; the header line holds ...", or empty.
QString headerSeparatorHint(const char* begin, const char* end);
QString noHeaderLine(const QString& source, int64_t skipLines);
QString headerNotUtf8(const QString& source, int64_t line, size_t column);
QString headerColumnRefused(const QString& source, int64_t line, size_t column, const QString& text,
                            const QString& problem, const QString& separatorHint);
QString columnListRefused(const QString& problem);

// --- One record.
// fromColumnList: the columns come from --columns, not the header.
QString fieldCountDiffers(const QString& placeText, size_t fields, bool fromColumnList,
                          size_t columns);
// A header of one column that holds another common separator than `separator`:
// the file is read with the wrong one. Empty when it holds none.
QString oneColumnHeaderHint(const QString& headerText, char separator, int64_t line,
                            const QString& source);
// What helps with a record the host cannot take (`why` its message).
QString badRecordHint(int64_t line, const QString& source, const QString& why);

// --- One cell; `placeText` is place() of the field.
QString emptyInteger(const QString& placeText);
QString notAnInteger(const QString& placeText, const char* bytes, size_t length);
QString emptyNumber(const QString& placeText);
QString notADecimalCommaNumber(const QString& placeText, const char* bytes, size_t length);
QString outOfFloatRange(const QString& placeText, const char* bytes, size_t length);
// suggestDecimalComma: the value holds a comma and --decimal-comma is not given.
QString notADecimalNumber(const QString& placeText, const char* bytes, size_t length,
                          bool suggestDecimalComma);
QString numericTextHoldsPeriod(const QString& placeText, const char* bytes, size_t length);
QString textNotUtf8(const QString& placeText);
QString textTooLong(const QString& placeText, uint32_t maxUnits);
QString misplacedGrouping(const QString& placeText, const char* bytes, size_t length,
                          char grouping);
QString notATemporal(const QString& placeText, const char* bytes, size_t length,
                     const char* kindName, const QString& formatText);

}  // namespace csverrors
