// Field to column conversions, with the error codes of the first error table,
// and the record layout that feeds them.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "fastload-sim/error_codes.h"
#include "fastload-sim/tests/case_name.h"
#include "fastload-sim/values/datetime_text.h"
#include "fastload-sim/values/decimal_number.h"
#include "fastload-sim/values/record_layout.h"
#include "fastload-sim/values/value_conversion.h"

using namespace fastloadsim;

namespace {

TeradataType type(TypeKind kind, int32_t length = 0, int precision = 0, int scale = 0) {
    TeradataType t;
    t.kind = kind;
    t.length = length;
    t.precision = precision;
    t.scale = scale;
    return t;
}

std::string le(int64_t v, int width) {
    std::string out;
    for (int i = 0; i < width; ++i) out += static_cast<char>(static_cast<uint64_t>(v) >> (8 * i));
    return out;
}

std::string le128(bool negative, const char* decimalMagnitude) {
    UnsignedInt128 v = 0;
    for (const char* p = decimalMagnitude; *p != '\0'; ++p)
        v = v * 10 + static_cast<unsigned>(*p - '0');
    if (negative) v = ~v + 1;
    std::string out;
    for (int i = 0; i < 16; ++i)
        out += static_cast<char>(static_cast<unsigned>(v >> (8 * i)) & 0xFF);
    return out;
}

std::string f64(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return le(static_cast<int64_t>(bits), 8);
}

struct Conversion {
    const char* name;
    TeradataType field;
    std::string bytes;
    bool null;
    TeradataType column;
    bool notNull;
    bool latin;
    int expectedCode;
    std::string expected;  // "NULL", "i:<n>", "r:<shortest>", "t:<text>"
};

const TypeKind BYTEINT = TypeKind::byteInt, SMALLINT = TypeKind::smallInt,
               INTEGER = TypeKind::integer, BIGINT = TypeKind::bigInt, FLOAT = TypeKind::floating,
               DECIMAL = TypeKind::decimal, CHAR = TypeKind::character,
               VARCHAR = TypeKind::varCharacter, DATE = TypeKind::date, TIME = TypeKind::time,
               TIMESTAMP = TypeKind::timestamp;

Conversion row(const char* name, TeradataType field, std::string bytes, TeradataType column,
               int code, std::string expected = "") {
    return {name, field, std::move(bytes), false, column, false, false, code, std::move(expected)};
}

Conversion latin(Conversion c) {
    c.latin = true;
    return c;
}

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

const Conversion conversions[] = {
    // Integers.
    row("INTEGER into INTEGER", type(INTEGER), le(42, 4), type(INTEGER), 0, "i:42"),
    row("BIGINT 3e9 into INTEGER overflows", type(BIGINT), le(3000000000LL, 8), type(INTEGER),
        errorNumericOverflow),
    row("BIGINT at the INTEGER minimum", type(BIGINT), le(-2147483648LL, 8), type(INTEGER), 0,
        "i:-2147483648"),
    row("SMALLINT -1 into BYTEINT", type(SMALLINT), le(-1, 2), type(BYTEINT), 0, "i:-1"),
    row("INTEGER 128 into BYTEINT overflows", type(INTEGER), le(128, 4), type(BYTEINT),
        errorNumericOverflow),
    row("BYTEINT 0x80 is -128", type(BYTEINT), le(-128, 1), type(SMALLINT), 0, "i:-128"),
    row("SMALLINT minimum into INTEGER", type(SMALLINT), le(-32768, 2), type(INTEGER), 0,
        "i:-32768"),
    row("INTEGER minimum into BIGINT", type(INTEGER), le(-2147483648LL, 4), type(BIGINT), 0,
        "i:-2147483648"),
    row("BIGINT maximum into BIGINT", type(BIGINT), le(9223372036854775807LL, 8), type(BIGINT), 0,
        "i:9223372036854775807"),
    row("INTEGER into FLOAT", type(INTEGER), le(7, 4), type(FLOAT), 0, "r:7"),
    row("INTEGER into DECIMAL(5,2)", type(INTEGER), le(123, 4), type(DECIMAL, 0, 5, 2), 0,
        "t:123.00"),
    row("INTEGER too large for DECIMAL(5,2)", type(INTEGER), le(1000, 4), type(DECIMAL, 0, 5, 2),
        errorNumericOverflow),
    row("INTEGER into VARCHAR", type(INTEGER), le(-5, 4), type(VARCHAR, 5), 0, "t:-5"),
    row("INTEGER into CHAR is padded", type(INTEGER), le(12, 4), type(CHAR, 4), 0, "t:12  "),
    // A Teradata-mode session cuts text to its column without a word.
    row("INTEGER too long for CHAR(4) is cut", type(INTEGER), le(123456, 4), type(CHAR, 4), 0,
        "t:1234"),
    // Binary64.
    row("FLOAT into FLOAT", type(FLOAT), f64(2.5), type(FLOAT), 0, "r:2.5"),
    row("FLOAT infinity into FLOAT is kept", type(FLOAT), f64(-inf), type(FLOAT), 0, "r:-inf"),
    row("FLOAT NaN cannot be stored", type(FLOAT), f64(nan), type(FLOAT), errorBadCharacter),
    row("FLOAT integral into INTEGER", type(FLOAT), f64(3.0), type(INTEGER), 0, "i:3"),
    row("FLOAT with a fraction into INTEGER", type(FLOAT), f64(3.5), type(INTEGER),
        errorBadCharacter),
    row("FLOAT 3e9 into INTEGER overflows", type(FLOAT), f64(3e9), type(INTEGER),
        errorNumericOverflow),
    row("FLOAT 1e300 into BIGINT overflows", type(FLOAT), f64(1e300), type(BIGINT),
        errorNumericOverflow),
    row("FLOAT infinity into BIGINT overflows", type(FLOAT), f64(inf), type(BIGINT),
        errorNumericOverflow),
    row("FLOAT rounds half away from zero", type(FLOAT), f64(0.125), type(DECIMAL, 0, 5, 2), 0,
        "t:0.13"),
    row("negative FLOAT rounds away from zero", type(FLOAT), f64(-0.125), type(DECIMAL, 0, 5, 2), 0,
        "t:-0.13"),
    row("FLOAT 0.1 is 0.10, not its binary tail", type(FLOAT), f64(0.1), type(DECIMAL, 0, 3, 2), 0,
        "t:0.10"),
    row("FLOAT into VARCHAR", type(FLOAT), f64(1.5), type(VARCHAR, 10), 0, "t:1.5"),
    row("FLOAT infinity into VARCHAR", type(FLOAT), f64(inf), type(VARCHAR, 10), errorBadCharacter),
    // DECIMAL fields.
    row("DECIMAL(5,2) into DECIMAL(5,2)", type(DECIMAL, 0, 5, 2), le(12345, 4),
        type(DECIMAL, 0, 5, 2), 0, "t:123.45"),
    row("DECIMAL widened", type(DECIMAL, 0, 5, 2), le(-5, 4), type(DECIMAL, 0, 6, 3), 0,
        "t:-0.050"),
    row("DECIMAL rounded to fewer digits", type(DECIMAL, 0, 5, 2), le(12345, 4),
        type(DECIMAL, 0, 4, 1), 0, "t:123.5"),
    row("DECIMAL too large for its column", type(DECIMAL, 0, 5, 2), le(99999, 4),
        type(DECIMAL, 0, 4, 2), errorNumericOverflow),
    row("DECIMAL field above its own precision", type(DECIMAL, 0, 5, 2), le(100000, 4),
        type(DECIMAL, 0, 10, 2), errorNumericOverflow),
    row("integral DECIMAL into INTEGER", type(DECIMAL, 0, 5, 2), le(1200, 4), type(INTEGER), 0,
        "i:12"),
    row("DECIMAL with a fraction into INTEGER", type(DECIMAL, 0, 5, 2), le(1250, 4), type(INTEGER),
        errorBadCharacter),
    row("one-byte DECIMAL(2,0)", type(DECIMAL, 0, 2, 0), le(-99, 1), type(SMALLINT), 0, "i:-99"),
    row("sixteen-byte DECIMAL(38,0)", type(DECIMAL, 0, 38, 0),
        le128(true, "12345678901234567890123456789012345678"), type(DECIMAL, 0, 38, 0), 0,
        "t:-12345678901234567890123456789012345678"),
    row("eight-byte DECIMAL into FLOAT", type(DECIMAL, 0, 18, 4), le(-12345678, 8), type(FLOAT), 0,
        "r:-1234.5678"),
    row("DECIMAL into VARCHAR", type(DECIMAL, 0, 5, 2), le(12345, 4), type(VARCHAR, 10), 0,
        "t:123.45"),
    // Numeric text.
    row("CHAR number with blanks around", type(CHAR, 6), "  42  ", type(INTEGER), 0, "i:42"),
    row("CHAR with a fraction into INTEGER", type(CHAR, 4), "12.5", type(INTEGER),
        errorBadCharacter),
    row("CHAR with zero fraction into INTEGER", type(CHAR, 6), "12.00 ", type(INTEGER), 0, "i:12"),
    row("CHAR with exponent into INTEGER", type(CHAR, 4), "1e3 ", type(INTEGER), 0, "i:1000"),
    row("CHAR with sign into BYTEINT", type(CHAR, 5), "-7   ", type(BYTEINT), 0, "i:-7"),
    row("CHAR letters into INTEGER", type(CHAR, 4), "abc ", type(INTEGER), errorBadCharacter),
    row("CHAR blanks into INTEGER are no 0", type(CHAR, 4), "    ", type(INTEGER),
        errorBadCharacter),
    row("CHAR with a comma into FLOAT", type(CHAR, 3), "1,5", type(FLOAT), errorBadCharacter),
    row("CHAR with a control code into INTEGER", type(CHAR, 2), std::string("1\x01", 2),
        type(INTEGER), errorBadCharacter),
    row("CHAR number too large for INTEGER", type(CHAR, 11), "99999999999", type(INTEGER),
        errorNumericOverflow),
    row("CHAR number too large for BIGINT", type(CHAR, 20), "99999999999999999999", type(BIGINT),
        errorNumericOverflow),
    row("CHAR number too large for FLOAT", type(CHAR, 6), "1e999 ", type(FLOAT),
        errorNumericOverflow),
    row("CHAR nan into FLOAT", type(CHAR, 4), "nan ", type(FLOAT), errorBadCharacter),
    row("CHAR into FLOAT", type(CHAR, 4), "0.5 ", type(FLOAT), 0, "r:0.5"),
    row("CHAR into DECIMAL rounds half away", type(CHAR, 8), "12.345  ", type(DECIMAL, 0, 5, 2), 0,
        "t:12.35"),
    row("CHAR rounding to zero has no sign", type(CHAR, 6), "-0.004", type(DECIMAL, 0, 5, 2), 0,
        "t:0.00"),
    row("CHAR too large for DECIMAL", type(CHAR, 6), "1234.5", type(DECIMAL, 0, 5, 2),
        errorNumericOverflow),
    row("CHAR invalid UTF-8 into INTEGER", type(CHAR, 2), "\xC3\x28", type(INTEGER),
        errorUntranslatable),
    // Text.
    row("CHAR into VARCHAR loses trailing blanks", type(CHAR, 6), "abc   ", type(VARCHAR, 10), 0,
        "t:abc"),
    row("CHAR into VARCHAR keeps leading blanks", type(CHAR, 6), "  ab  ", type(VARCHAR, 10), 0,
        "t:  ab"),
    row("CHAR into shorter CHAR", type(CHAR, 6), "abc   ", type(CHAR, 4), 0, "t:abc "),
    row("CHAR too long for CHAR(4) is cut", type(CHAR, 6), "abcde ", type(CHAR, 4), 0, "t:abcd"),
    row("VARCHAR cut by its pad blanks only", type(VARCHAR, 8), "ab   ", type(VARCHAR, 3), 0,
        "t:ab "),
    row("VARCHAR into VARCHAR keeps its blanks", type(VARCHAR, 8), "ab   ", type(VARCHAR, 8), 0,
        "t:ab   "),
    row("VARCHAR too long is cut", type(VARCHAR, 8), "abcd", type(VARCHAR, 3), 0, "t:abc"),
    row("characters, not bytes, count", type(CHAR, 7),
        "Gr\xC3\xBC\xC3\x9F"
        "e",
        type(VARCHAR, 5), 0,
        "t:Gr\xC3\xBC\xC3\x9F"
        "e"),
    row("five characters are cut to four, not to four bytes", type(CHAR, 7),
        "Gr\xC3\xBC\xC3\x9F"
        "e",
        type(VARCHAR, 4), 0, "t:Gr\xC3\xBC\xC3\x9F"),
    latin(row("LATIN takes U+00FC and U+00DF", type(CHAR, 7),
              "Gr\xC3\xBC\xC3\x9F"
              "e",
              type(VARCHAR, 5), 0,
              "t:Gr\xC3\xBC\xC3\x9F"
              "e")),
    latin(row("LATIN refuses CJK", type(CHAR, 6), "\xE6\x9D\xB1\xE4\xBA\xAC", type(VARCHAR, 2),
              errorUntranslatable)),
    row("CJK into UNICODE", type(CHAR, 6), "\xE6\x9D\xB1\xE4\xBA\xAC", type(VARCHAR, 2), 0,
        "t:\xE6\x9D\xB1\xE4\xBA\xAC"),
    row("four-byte UTF-8", type(CHAR, 4), "\xF0\x9F\x98\x80", type(VARCHAR, 1), 0,
        "t:\xF0\x9F\x98\x80"),
    row("a lone surrogate is not UTF-8", type(CHAR, 3), "\xED\xA0\x80", type(VARCHAR, 3),
        errorUntranslatable),
    row("an overlong form is not UTF-8", type(CHAR, 2), "\xC0\xAF", type(VARCHAR, 3),
        errorUntranslatable),
    row("a cut sequence is not UTF-8", type(CHAR, 2), "a\xC3", type(VARCHAR, 3),
        errorUntranslatable),
    row("long CHAR padding goes, eight blanks at a time", type(CHAR, 24),
        "abc                     ", type(VARCHAR, 24), 0, "t:abc"),
    row("a long blank CHAR is empty", type(CHAR, 20), "                    ", type(VARCHAR, 20), 0,
        "t:"),
    row("blanks inside stay, however many", type(CHAR, 18), "x         y       ", type(VARCHAR, 18),
        0, "t:x         y"),
    row("blank CHAR into VARCHAR is empty, not NULL", type(CHAR, 4), "    ", type(VARCHAR, 4), 0,
        "t:"),
    row("blank CHAR into CHAR(2)", type(CHAR, 4), "    ", type(CHAR, 2), 0, "t:  "),
    row("a zero byte is kept", type(CHAR, 3), std::string("a\0b", 3), type(VARCHAR, 3), 0,
        std::string("t:a\0b", 5)),
    // Dates and times from text in their ANSI form, kept as ISO text.
    row("CHAR into DATE", type(CHAR, 12), "2026-12-24  ", type(DATE), 0, "t:2026-12-24"),
    row("VARCHAR into DATE", type(VARCHAR, 12), "2026-12-24", type(DATE), 0, "t:2026-12-24"),
    row("DATE with blanks around", type(CHAR, 14), "  2026-12-24  ", type(DATE), 0, "t:2026-12-24"),
    row("February 30 is no date", type(CHAR, 10), "2026-02-30", type(DATE), errorInvalidDate),
    row("February 29 of a leap year", type(CHAR, 10), "2028-02-29", type(DATE), 0, "t:2028-02-29"),
    row("February 29 of 2100 is no date", type(CHAR, 10), "2100-02-29", type(DATE),
        errorInvalidDate),
    row("February 29 of 2000", type(CHAR, 10), "2000-02-29", type(DATE), 0, "t:2000-02-29"),
    row("month 13 is no date", type(CHAR, 10), "2026-13-01", type(DATE), errorInvalidDate),
    row("day 0 is no date", type(CHAR, 10), "2026-01-00", type(DATE), errorInvalidDate),
    row("year 0 is no date", type(CHAR, 10), "0000-01-01", type(DATE), errorInvalidDate),
    row("one-digit month is not the ANSI form", type(CHAR, 9), "2026-1-05", type(DATE),
        errorInvalidDate),
    row("slashes are not the ANSI form", type(CHAR, 10), "2026/12/24", type(DATE),
        errorInvalidDate),
    row("blank text is no date", type(CHAR, 10), "          ", type(DATE), errorInvalidDate),
    row("a date with a time is no DATE", type(CHAR, 19), "2026-12-24 13:45:00", type(DATE),
        errorInvalidDate),
    row("INTEGER in Teradata's date form", type(INTEGER), le(1261224, 4), type(DATE), 0,
        "t:2026-12-24"),
    row("negative INTEGER date before 1900", type(INTEGER), le(-8769, 4), type(DATE), 0,
        "t:1899-12-31"),
    row("INTEGER that is no date", type(INTEGER), le(1260230, 4), type(DATE), errorInvalidDate),
    row("TIME(0)", type(CHAR, 8), "13:45:00", type(TIME, 0, 0), 0, "t:13:45:00"),
    row("TIME(6) is filled to six digits", type(CHAR, 10), "13:45:00.5", type(TIME, 0, 6), 0,
        "t:13:45:00.500000"),
    row("TIME(6) without a fraction", type(CHAR, 8), "13:45:00", type(TIME, 0, 6), 0,
        "t:13:45:00.000000"),
    row("TIME(2) takes zeros past its digits", type(CHAR, 14), "13:45:00.12000", type(TIME, 0, 2),
        0, "t:13:45:00.12"),
    row("TIME(2) refuses digits it would round away", type(CHAR, 11), "13:45:00.125",
        type(TIME, 0, 2), errorInvalidTime),
    row("TIME(0) refuses a fraction", type(CHAR, 10), "13:45:00.5", type(TIME, 0, 0),
        errorInvalidTime),
    row("hour 24 is no time", type(CHAR, 8), "24:00:00", type(TIME, 0, 0), errorInvalidTime),
    row("second 60 is no time", type(CHAR, 8), "23:59:60", type(TIME, 0, 0), errorInvalidTime),
    row("a dot without digits is no time", type(CHAR, 9), "13:45:00.", type(TIME, 0, 6),
        errorInvalidTime),
    row("TIMESTAMP(0)", type(CHAR, 19), "2026-12-24 13:45:00", type(TIMESTAMP, 0, 0), 0,
        "t:2026-12-24 13:45:00"),
    row("TIMESTAMP(6) with microseconds", type(VARCHAR, 30), "2026-12-24 13:45:00.123456",
        type(TIMESTAMP, 0, 6), 0, "t:2026-12-24 13:45:00.123456"),
    row("TIMESTAMP(3) without a fraction", type(CHAR, 19), "2026-12-24 13:45:00",
        type(TIMESTAMP, 0, 3), 0, "t:2026-12-24 13:45:00.000"),
    row("a TIMESTAMP needs its time", type(CHAR, 10), "2026-12-24", type(TIMESTAMP, 0, 0),
        errorInvalidTimestamp),
    row("an impossible day in a TIMESTAMP", type(CHAR, 19), "2026-04-31 00:00:00",
        type(TIMESTAMP, 0, 0), errorInvalidTimestamp),
    row("a T between date and time is not the ANSI form", type(CHAR, 19), "2026-12-24T13:45:00",
        type(TIMESTAMP, 0, 0), errorInvalidTimestamp),
    row("invalid UTF-8 into DATE", type(CHAR, 2), "\xC3\x28", type(DATE), errorUntranslatable),
    // DECIMAL keeps its exact digits.
    row("CHAR with 38 digits into DECIMAL(38,2)", type(CHAR, 40),
        "123456789012345678901234567890123456.78 ", type(DECIMAL, 0, 38, 2), 0,
        "t:123456789012345678901234567890123456.78"),
};

std::string render(const SqlValue& v) {
    switch (v.kind) {
        case SqlValue::Kind::null:
            return "NULL";
        case SqlValue::Kind::integer:
            return "i:" + std::to_string(v.integer);
        case SqlValue::Kind::real: {
            char b[64];
            const auto r = std::to_chars(b, b + sizeof b, v.real);
            return "r:" + std::string(b, r.ptr);
        }
        case SqlValue::Kind::text:
            return "t:" + v.bytes;
        case SqlValue::Kind::blob:
            return "b:" + v.bytes;
    }
    return "?";
}

class FieldConversion : public ::testing::TestWithParam<Conversion> {};

TEST_P(FieldConversion, GivesValueOrErrorCode) {
    const Conversion& c = GetParam();
    FieldDef field{"F1", c.field};
    ColumnDef column;
    column.name = "C";
    column.type = c.column;
    column.notNull = c.notNull;
    column.charSet = c.latin ? CharacterSet::latin : CharacterSet::unicode;
    FieldSlice slice{reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), c.null};
    SqlValue value = SqlValue::makeText("untouched");
    const int code = convertField(field, slice, column, &value);
    EXPECT_EQ(code, c.expectedCode);
    if (c.expectedCode == 0) {
        EXPECT_EQ(render(value), c.expected);
    }
    // The converter chosen for the pair of types says the same.
    SqlValue chosen = SqlValue::makeText("untouched");
    EXPECT_EQ(chooseConverter(field, column)(field, slice, column, &chosen), c.expectedCode);
    if (c.expectedCode == 0) {
        EXPECT_EQ(render(chosen), c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FieldConversion, ::testing::ValuesIn(conversions),
                         simtest::CaseName());

struct FormattedCase {
    const char* name;
    TeradataType column;
    const char* format;
    const char* text;
    int expectedCode;
    const char* expected;  // the ISO text
};

const FormattedCase formattedCases[] = {
    {"day first with dots", type(DATE), "DD.MM.YYYY", "24.12.2026", 0, "2026-12-24"},
    {"slashes, month first", type(DATE), "MM/DD/YYYY", "12/24/2026", 0, "2026-12-24"},
    {"no separators", type(DATE), "YYYYMMDD", "20261224", 0, "2026-12-24"},
    {"month abbreviation in any case", type(DATE), "DD-MMM-YYYY", "24-dec-2026", 0, "2026-12-24"},
    {"month name and blank", type(DATE), "MMMMBDD,BYYYY", "December 24, 2026", 0, "2026-12-24"},
    {"an impossible date by its format", type(DATE), "DD.MM.YYYY", "30.02.2026", errorInvalidDate,
     ""},
    {"text that does not follow the format", type(DATE), "DD.MM.YYYY", "2026-12-24",
     errorInvalidDate, ""},
    {"the format in lower case", type(DATE), "yyyy/mm/dd", "2026/12/24", 0, "2026-12-24"},
    {"time without seconds' fraction", type(TIME, 0, 0), "HHMISS", "134500", 0, "13:45:00"},
    {"time with exactly three digits", type(TIME, 0, 3), "HH:MI:SS.S(3)", "13:45:00.250", 0,
     "13:45:00.250"},
    {"S(3) needs its three digits", type(TIME, 0, 3), "HH:MI:SS.S(3)", "13:45:00.25",
     errorInvalidTime, ""},
    {"timestamp with a T", type(TIMESTAMP, 0, 0), "YYYY-MM-DDTHH:MI:SS", "2026-12-24T13:45:00", 0,
     "2026-12-24 13:45:00"},
    {"timestamp day first, fraction optional", type(TIMESTAMP, 0, 6), "DD/MM/YYYY HH:MI:SS.S(F)",
     "24/12/2026 13:45:00", 0, "2026-12-24 13:45:00.000000"},
    {"timestamp of an impossible hour", type(TIMESTAMP, 0, 0), "DD/MM/YYYY HH:MI:SS",
     "24/12/2026 25:00:00", errorInvalidTimestamp, ""},
};

class FormattedConversion : public ::testing::TestWithParam<FormattedCase> {};

TEST_P(FormattedConversion, FollowsTheInsertsFormat) {
    const FormattedCase& c = GetParam();
    ASSERT_EQ(dateTimeFormatProblem(c.format, c.column), "");
    FieldDef field{"F1", type(VARCHAR, 40)};
    ColumnDef column;
    column.name = "C";
    column.type = c.column;
    FieldSlice slice{reinterpret_cast<const uint8_t*>(c.text), std::strlen(c.text), false};
    SqlValue value = SqlValue::makeText("untouched");
    EXPECT_EQ(convertFieldWithFormat(field, slice, column, c.format, &value), c.expectedCode);
    if (c.expectedCode == 0) {
        EXPECT_EQ(render(value), std::string("t:") + c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FormattedConversion, ::testing::ValuesIn(formattedCases),
                         simtest::CaseName());

TEST(FormattedConversion, FormatsThatCannotServeTheirColumnAreRefused) {
    struct Case {
        TeradataType column;
        const char* format;
        const char* reason;
    };
    for (const Case& c : {
             Case{type(DATE), "YYYY-MM", "needs YYYY, MM (or MMM) and DD"},
             Case{type(DATE), "YYYY-MM-DD HH:MI:SS", "cannot hold a time of day"},
             Case{type(TIME, 0, 0), "YYYY HH:MI:SS", "cannot hold a date"},
             Case{type(TIME, 0, 0), "HH:MI", "needs HH, MI and SS"},
             Case{type(TIMESTAMP, 0, 0), "YYYY-MM-DD", "needs HH, MI and SS"},
             Case{type(DATE), "YYYY-MM-DD-DD", "names a part twice"},
             Case{type(DATE), "YY-MM-DD", "not supported"},
             Case{type(TIME, 0, 6), "HH:MI:SS.S(7)", "not supported"},
         }) {
        EXPECT_NE(dateTimeFormatProblem(c.format, c.column).find(c.reason), std::string::npos)
            << c.format << ": " << dateTimeFormatProblem(c.format, c.column);
    }
}

TEST(FieldConversion, NullsFollowTheColumnsNotNull) {
    FieldDef field{"F1", type(TypeKind::character, 2)};
    ColumnDef nullable{"C", type(TypeKind::varCharacter, 2), false, CharacterSet::latin, false};
    ColumnDef required = nullable;
    required.notNull = true;
    // A NULL field's bytes mean nothing, even when they are not UTF-8.
    const std::string bytes = "\xFF\xFF";
    FieldSlice slice{reinterpret_cast<const uint8_t*>(bytes.data()), 2, true};
    SqlValue v;
    EXPECT_EQ(convertField(field, slice, nullable, &v), 0);
    EXPECT_EQ(v.kind, SqlValue::Kind::null);
    EXPECT_EQ(convertField(field, slice, required, &v), errorNullNotAllowed);
    // And so do the converters chosen per pair of types.
    const FieldDef fields[] = {field, FieldDef{"F2", type(TypeKind::integer)},
                               FieldDef{"F3", type(TypeKind::floating)}};
    const ColumnDef columns[] = {nullable, ColumnDef{"I", type(TypeKind::bigInt)},
                                 ColumnDef{"R", type(TypeKind::floating)}};
    for (size_t i = 0; i < 3; ++i) {
        ColumnDef notNull = columns[i];
        notNull.notNull = true;
        SqlValue chosen = SqlValue::makeText("untouched");
        EXPECT_EQ(chooseConverter(fields[i], columns[i])(fields[i], slice, columns[i], &chosen), 0);
        EXPECT_EQ(chosen.kind, SqlValue::Kind::null) << i;
        EXPECT_EQ(chooseConverter(fields[i], notNull)(fields[i], slice, notNull, &chosen),
                  errorNullNotAllowed)
            << i;
    }
}

TEST(DecimalNumber, RefusesWhatIsNoNumber) {
    for (const char* text :
         {"", "+", "-", ".", "1e", "1e+", "1.2.3", "--1", " 1", "1 ", "0x10", "1,5", "e5", "+-1"}) {
        DecimalNumber d;
        EXPECT_EQ(DecimalNumber::parse(text, &d), DecimalNumber::ParseResult::invalid) << text;
    }
}

TEST(DecimalNumber, ParsesRoundsAndPrints) {
    struct Case {
        const char* text;
        int scale;
        const char* expected;
    };
    for (const Case& c :
         {Case{"9.995", 2, "10.00"}, Case{"-9.995", 2, "-10.00"}, Case{".5", 0, "1"},
          Case{"0.4999", 0, "0"}, Case{"007.10", 3, "7.100"}, Case{"1.5E-3", 4, "0.0015"},
          Case{"-0", 1, "0.0"}, Case{"1e-100000000", 2, "0.00"}, Case{"12e2", 0, "1200"}}) {
        DecimalNumber d;
        ASSERT_EQ(DecimalNumber::parse(c.text, &d), DecimalNumber::ParseResult::ok) << c.text;
        EXPECT_EQ(d.rescaled(c.scale).toText(), c.expected) << c.text;
    }
    DecimalNumber huge;
    EXPECT_EQ(DecimalNumber::parse("1e500", &huge), DecimalNumber::ParseResult::tooLarge);
}

// ---- the record layout ----------------------------------------------------

RecordLayout layout(std::vector<TeradataType> types, bool indicators = true) {
    RecordLayout l;
    int i = 0;
    for (const TeradataType& t : types) l.fields.push_back({"F" + std::to_string(++i), t});
    l.indicators = indicators;
    return l;
}

bool split(const RecordLayout& l, const std::string& record, std::vector<FieldSlice>* out) {
    return splitRecord(l, reinterpret_cast<const uint8_t*>(record.data()), record.size(), out);
}

// The splitter that works a layout out once answers as splitRecord does,
// for layouts of fixed and varying widths, with and without indicators, over
// records of every length around the right one and bytes of any value.
TEST(RecordLayout, SplitterAgreesWithSplitRecord) {
    auto layoutOf = [](std::vector<TeradataType> types, bool indicators) {
        RecordLayout l;
        for (size_t i = 0; i < types.size(); ++i)
            l.fields.push_back({"F" + std::to_string(i), types[i]});
        l.indicators = indicators;
        return l;
    };
    const TeradataType i4 = type(TypeKind::integer), c3 = type(TypeKind::character, 3),
                       v5 = type(TypeKind::varCharacter, 5), f8 = type(TypeKind::floating);
    const RecordLayout layouts[] = {
        layoutOf({i4, f8, c3}, true),
        layoutOf({i4, i4, i4, i4, i4, i4, i4, i4}, true),
        layoutOf({c3, c3, c3, c3, c3, c3, c3, c3, i4}, true),
        layoutOf({i4, v5, c3}, true),
        layoutOf({v5, v5}, false),
        layoutOf({i4, c3}, false),
    };
    std::mt19937 random(11);
    for (const RecordLayout& layout : layouts) {
        const RecordSplitter splitter(layout);
        int matched = 0;
        for (int round = 0; round < 3000; ++round) {
            // Mostly a record of the layout, then now and then spoilt: an
            // unused indicator bit, a VARCHAR too long, bytes missing or extra.
            std::string bytes(static_cast<size_t>(layout.indicatorBytes()), '\0');
            for (char& c : bytes) c = static_cast<char>(random());
            if (layout.indicators && layout.fields.size() % 8 != 0 && random() % 8 != 0)
                bytes.back() =
                    static_cast<char>(bytes.back() & ~(0xFF >> (layout.fields.size() % 8)));
            for (const FieldDef& f : layout.fields) {
                size_t width = static_cast<size_t>(fieldWidth(f.type));
                if (f.type.kind == TypeKind::varCharacter) {
                    width = random() % 7;
                    bytes += static_cast<char>(width);
                    bytes += '\0';
                }
                for (size_t k = 0; k < width; ++k) bytes += static_cast<char>(random());
            }
            if (random() % 4 == 0) bytes.resize(bytes.size() + random() % 4);
            if (random() % 4 == 0)
                bytes.resize(bytes.size() - std::min<size_t>(bytes.size(), random() % 4));
            const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
            std::vector<FieldSlice> expected, actual;
            const bool ok = splitRecord(layout, p, bytes.size(), &expected);
            ASSERT_EQ(splitter.split(p, bytes.size(), &actual), ok) << round;
            if (!ok) continue;
            ++matched;
            ASSERT_EQ(actual.size(), expected.size());
            for (size_t i = 0; i < actual.size(); ++i) {
                EXPECT_EQ(actual[i].data, expected[i].data);
                EXPECT_EQ(actual[i].size, expected[i].size);
                EXPECT_EQ(actual[i].null, expected[i].null);
            }
        }
        EXPECT_GT(matched, 20) << "records that fit the layout are among them";
    }
}

TEST(RecordLayout, ExactLengthOnly) {
    const RecordLayout l = layout({type(TypeKind::integer), type(TypeKind::character, 3)});
    EXPECT_EQ(l.fixedLength(), 1 + 4 + 3);
    std::vector<FieldSlice> f;
    const std::string good = std::string(1, '\0') + le(5, 4) + "abc";
    EXPECT_TRUE(split(l, good, &f));
    EXPECT_FALSE(split(l, good.substr(0, 7), &f)) << "one byte short";
    EXPECT_FALSE(split(l, good + "x", &f)) << "one byte long";
    EXPECT_FALSE(split(l, "", &f));
}

TEST(RecordLayout, IndicatorBitsRunFromTheMostSignificantBit) {
    std::vector<TeradataType> nine(9, type(TypeKind::byteInt));
    const RecordLayout l = layout(nine);
    std::vector<FieldSlice> f;
    ASSERT_TRUE(split(l, std::string("\x40\x80", 2) + std::string(9, '\x01'), &f));
    for (int i = 0; i < 9; ++i) EXPECT_EQ(f[static_cast<size_t>(i)].null, i == 1 || i == 8) << i;
    // Bits that belong to no field must be clear.
    EXPECT_FALSE(split(l, std::string("\x00\x40", 2) + std::string(9, '\x01'), &f));
}

TEST(RecordLayout, WithoutIndicatorsNothingIsNull) {
    const RecordLayout l = layout({type(TypeKind::byteInt)}, false);
    std::vector<FieldSlice> f;
    ASSERT_TRUE(split(l, "\x80", &f));
    EXPECT_FALSE(f[0].null);
}

TEST(RecordLayout, VarcharFieldsCarryTheirLength) {
    const RecordLayout l = layout({type(TypeKind::varCharacter, 4), type(TypeKind::byteInt)});
    EXPECT_EQ(l.fixedLength(), -1);
    EXPECT_EQ(l.minimumLength(), 1 + 2 + 1);
    std::vector<FieldSlice> f;
    const std::string record("\0\x02\0ab\x07", 6);
    ASSERT_TRUE(split(l, record, &f));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f[0].data), f[0].size), "ab");
    EXPECT_EQ(f[1].data[0], 7);
    EXPECT_FALSE(split(l, std::string("\0\x05\0abcde\x07", 9), &f)) << "longer than VARCHAR(4)";
    EXPECT_FALSE(split(l, std::string("\0\x03\0ab\x07", 6), &f)) << "length runs past the record";
}

}  // namespace
