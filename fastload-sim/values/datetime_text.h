#pragma once
// Character data into DATE, TIME(n) and TIMESTAMP(n) columns, as Teradata
// converts it: by the INSERT's FORMAT where the script gives one, otherwise
// in the type's ANSI form (DATE 'YYYY-MM-DD', TIME 'HH:MI:SS[.f]', TIMESTAMP
// 'YYYY-MM-DD HH:MI:SS[.f]'). The value is kept as ISO text with exactly n
// fraction digits, so that SQLite's own date functions read it and text
// order is time order.
//
// Format elements (any case): YYYY (or Y4), MMMM (January), MMM (Jan), MM,
// DD, HH, MI, SS, S(n) (n fraction digits, 1 to 6), S(F) (1 to 6), and the
// separators - / . , : T and blank (also written B). A fraction element
// directly after a '.' may be left out of a value together with its '.'.
// Hours are 00 to 23, seconds 00 to 59; every date is a Gregorian one from
// 0001-01-01 to 9999-12-31. Blanks around a value mean nothing; a value with
// more fraction digits than its column keeps is refused unless the extra
// digits are zeros: nothing is rounded away.
#include <string>
#include <string_view>

#include "fastload-sim/values/teradata_types.h"

namespace fastloadsim {

// Whether `format` is one the stand-in can apply to a column of `type`
// (DATE, TIME or TIMESTAMP): "" when it is, else why not.
std::string dateTimeFormatProblem(std::string_view format, const TeradataType& type);

// 0 with the ISO text in `out`, or the error code of the first error table
// for the column's type (2666 DATE, 7433 TIME, 7451 TIMESTAMP). An empty
// `format` is the type's ANSI form. The format must have passed
// dateTimeFormatProblem.
int dateTimeFromText(std::string_view text, std::string_view format, const TeradataType& type,
                     std::string* out);

// Teradata's integer form of a date, (year - 1900) * 10000 + month * 100 +
// day, as ISO text; 2666 when it names no date.
int dateFromInteger(int64_t value, std::string* out);

}  // namespace fastloadsim
