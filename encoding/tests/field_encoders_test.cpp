#include "encoding/field_encoders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoder_test_support.h"
#include "encoding/decimal_parser.h"
#include "encoding/host_cells.h"
#include "encoding/number_characters.h"

namespace {

using test::Bytes;
using test::FakeWriter;
using test::hex;

constexpr uint8_t U = FakeWriter::untouched;

enum class Outcome { value, null, rejected };

struct EncodeCase {
    const char* name;
    FieldEncoder encoder;
    std::vector<char> cell;
    int32_t width;  // the field's width; also its charWidths entry
    Outcome outcome;
    Bytes field;  // expected field bytes (value and null); unchecked when rejected
    int32_t status = 0;
    std::string warning = {};
    int32_t castChar = 0;
    int32_t castFloat = 0;
};

const std::string intWarning =
    "Fastload Warning: Number in Column \"Price\"(key) on row 42 is too large (";

std::vector<EncodeCase> encodeCases() {
    using test::floatBitsCell;
    using test::floatCell;
    using test::intCell;
    using test::leBytes;
    using test::missingTextCell;
    using test::textCell;
    const Bytes untouched8(8, U);
    const Bytes textNull8 = hex("00 00 EE EE EE EE EE EE");
    const std::string charWarning =
        "Fastload Warning: Column \"Price\"(char) on row 42 is too large for the declared width(";
    const std::string notNumber =
        "Fastload Warning: Column \"Price\" on row 42 contains non-numbers characters.";
    const std::string notFloat =
        "Fastload Warning: Column \"Price\" on row 42 is not a floating-point number.";
    return {
        // FLOAT from a floating-point cell: bits unchanged.
        {"double missing", encodeFloatFromDouble, floatBitsCell(floatMissingBits), 8, Outcome::null,
         untouched8},
        {"double value", encodeFloatFromDouble, floatCell(1.5), 8, Outcome::value,
         leBytes(test::bitsOf(1.5), 8)},
        {"double quiet nan", encodeFloatFromDouble, floatBitsCell(0xFFF8000000000000ull), 8,
         Outcome::value, leBytes(0xFFF8000000000000ull, 8)},
        {"double other nan", encodeFloatFromDouble, floatBitsCell(0xFFFFFFFFFFFFFFFEull), 8,
         Outcome::value, leBytes(0xFFFFFFFFFFFFFFFEull, 8)},
        {"double infinity", encodeFloatFromDouble, floatBitsCell(0x7FF0000000000000ull), 8,
         Outcome::value, leBytes(0x7FF0000000000000ull, 8)},
        {"double minus zero", encodeFloatFromDouble, floatBitsCell(0x8000000000000000ull), 8,
         Outcome::value, leBytes(0x8000000000000000ull, 8)},
        // FLOAT and BIGINT from an integer cell, read as unsigned.
        {"float missing", encodeFloatFromInt, intCell(intMissing), 8, Outcome::null, untouched8},
        {"float largest", encodeFloatFromInt, intCell(0xFFFFFFFE), 8, Outcome::value,
         leBytes(test::bitsOf(4294967294.0), 8)},
        {"float high bit", encodeFloatFromInt, intCell(0x80000000), 8, Outcome::value,
         leBytes(test::bitsOf(2147483648.0), 8)},
        {"float zero", encodeFloatFromInt, intCell(0), 8, Outcome::value, Bytes(8, 0)},
        {"bigint missing", encodeBigIntFromInt, intCell(intMissing), 8, Outcome::null, untouched8},
        {"bigint largest", encodeBigIntFromInt, intCell(0xFFFFFFFE), 8, Outcome::value,
         hex("FE FF FF FF 00 00 00 00")},
        {"bigint high bit", encodeBigIntFromInt, intCell(0x80000000), 8, Outcome::value,
         hex("00 00 00 80 00 00 00 00")},
        // INTEGER, SMALLINT, BYTEINT: the largest value, one more, and 0xFFFFFFFE.
        {"integer missing", encodeIntegerFromInt, intCell(intMissing), 4, Outcome::null,
         Bytes(4, U)},
        {"integer largest", encodeIntegerFromInt, intCell(2147483647), 4, Outcome::value,
         hex("FF FF FF 7F")},
        {"integer zero", encodeIntegerFromInt, intCell(0), 4, Outcome::value, Bytes(4, 0)},
        {"integer one more", encodeIntegerFromInt, intCell(2147483648u), 4, Outcome::rejected,
         Bytes(), 5, intWarning + "2147483648) for the declared type(INTEGER)."},
        {"integer fffffffe", encodeIntegerFromInt, intCell(0xFFFFFFFE), 4, Outcome::rejected,
         Bytes(), 5, intWarning + "4294967294) for the declared type(INTEGER)."},
        {"smallint missing", encodeSmallIntFromInt, intCell(intMissing), 2, Outcome::null,
         Bytes(2, U)},
        {"smallint largest", encodeSmallIntFromInt, intCell(32767), 2, Outcome::value,
         hex("FF 7F")},
        {"smallint little endian", encodeSmallIntFromInt, intCell(258), 2, Outcome::value,
         hex("02 01")},
        {"smallint one more", encodeSmallIntFromInt, intCell(32768), 2, Outcome::rejected, Bytes(),
         7, intWarning + "32768) for the declared type(SMALLINT)."},
        {"smallint fffffffe", encodeSmallIntFromInt, intCell(0xFFFFFFFE), 2, Outcome::rejected,
         Bytes(), 7, intWarning + "4294967294) for the declared type(SMALLINT)."},
        {"byteint missing", encodeByteIntFromInt, intCell(intMissing), 1, Outcome::null, hex("EE")},
        {"byteint largest", encodeByteIntFromInt, intCell(127), 1, Outcome::value, hex("7F")},
        {"byteint one more", encodeByteIntFromInt, intCell(128), 1, Outcome::rejected, Bytes(), 6,
         intWarning + "128) for the declared type(BYTEINT)."},
        {"byteint fffffffe", encodeByteIntFromInt, intCell(0xFFFFFFFE), 1, Outcome::rejected,
         Bytes(), 6, intWarning + "4294967294) for the declared type(BYTEINT)."},
        // CHAR from text.
        {"char missing", encodeCharFromText, missingTextCell(), 3, Outcome::null, hex("00 00 EE")},
        {"char missing width 1", encodeCharFromText, missingTextCell(), 1, Outcome::null,
         hex("00")},
        {"char missing width 0", encodeCharFromText, missingTextCell(), 0, Outcome::null, Bytes()},
        {"char exact", encodeCharFromText, textCell(u"abc"), 3, Outcome::value, hex("61 62 63")},
        {"char short", encodeCharFromText, textCell(u"ab"), 3, Outcome::value, hex("61 62 20")},
        {"char empty", encodeCharFromText, textCell(u""), 3, Outcome::value, hex("20 20 20")},
        {"char empty width 0", encodeCharFromText, textCell(u""), 0, Outcome::value, Bytes()},
        {"char one too many", encodeCharFromText, textCell(u"abcd"), 3, Outcome::rejected, Bytes(),
         2, charWarning + "3)."},
        {"char width 0 with text", encodeCharFromText, textCell(u"a"), 0, Outcome::rejected,
         Bytes(), 2, charWarning + "0)."},
        {"char cast keeps what fits", encodeCharFromText, textCell(u"abcd"), 3, Outcome::value,
         hex("61 62 63"), 0, "", 1},
        {"char cast keeps what fits long", encodeCharFromText, textCell(u"abcdefgh"), 3,
         Outcome::value, hex("61 62 63"), 0, "", 7},
        {"char two byte", encodeCharFromText, textCell(u"\u00E9"), 2, Outcome::value, hex("C3 A9")},
        {"char two byte does not fit", encodeCharFromText, textCell(u"a\u00E9"), 2,
         Outcome::rejected, Bytes(), 2, charWarning + "2)."},
        {"char cast leaves out whole code point", encodeCharFromText, textCell(u"a\u00E9"), 2,
         Outcome::value, hex("61 20"), 0, "", 1},
        {"char cast two byte pairs", encodeCharFromText, textCell(u"\u00E9\u00E9"), 3,
         Outcome::value, hex("C3 A9 20"), 0, "", 1},
        {"char surrogate pair", encodeCharFromText, textCell(u"\U0001F600"), 4, Outcome::value,
         hex("F0 9F 98 80")},
        {"char surrogate pair padded", encodeCharFromText, textCell(u"\U0001F600"), 5,
         Outcome::value, hex("F0 9F 98 80 20")},
        {"char surrogate pair never split", encodeCharFromText, textCell(u"\U0001F600"), 3,
         Outcome::value, hex("20 20 20"), 0, "", 1},
        {"char surrogate pair too long", encodeCharFromText, textCell(u"\U0001F600"), 3,
         Outcome::rejected, Bytes(), 2, charWarning + "3)."},
        {"char largest code point", encodeCharFromText, textCell(u"\U0010FFFF"), 4, Outcome::value,
         hex("F4 8F BF BF")},
        {"char lone high surrogate at end", encodeCharFromText, textCell(u"a\xD800"), 4,
         Outcome::value, hex("61 ED A0 80")},
        {"char high surrogate then letter", encodeCharFromText,
         textCell(u"\xD800"
                  u"A"),
         4, Outcome::value, hex("ED A0 80 41")},
        {"char lone low surrogate", encodeCharFromText, textCell(u"\xDC00"), 3, Outcome::value,
         hex("ED B0 80")},
        {"char three byte", encodeCharFromText, textCell(u"\u20AC"), 3, Outcome::value,
         hex("E2 82 AC")},
        {"char two byte boundaries", encodeCharFromText, textCell(u"\u0080\u07FF"), 4,
         Outcome::value, hex("C2 80 DF BF")},
        {"char three byte boundaries", encodeCharFromText, textCell(u"\u0800\uFFFF"), 6,
         Outcome::value, hex("E0 A0 80 EF BF BF")},
        // Numeric CHAR from text: one byte per unit, only numberCharacters.
        {"number missing", encodeNumberCharFromText, missingTextCell(), 4, Outcome::null,
         hex("00 00 EE EE")},
        {"number value", encodeNumberCharFromText, textCell(u"12.5"), 4, Outcome::value,
         hex("31 32 2E 35")},
        {"number padded", encodeNumberCharFromText, textCell(u"5"), 3, Outcome::value,
         hex("35 20 20")},
        {"number empty", encodeNumberCharFromText, textCell(u""), 3, Outcome::value,
         hex("20 20 20")},
        {"number comma blank control", encodeNumberCharFromText, textCell(u"1, \x01\x0C"), 5,
         Outcome::value, hex("31 2C 20 01 0C")},
        {"number minus", encodeNumberCharFromText, textCell(u"-1"), 4, Outcome::rejected, Bytes(),
         4, notNumber},
        {"number carriage return", encodeNumberCharFromText, textCell(u"1\r"), 4, Outcome::rejected,
         Bytes(), 4, notNumber},
        {"number wide unit with digit low byte", encodeNumberCharFromText, textCell(u"\u0131"), 4,
         Outcome::rejected, Bytes(), 4, notNumber},
        {"number latin unit", encodeNumberCharFromText, textCell(u"\u00B2"), 4, Outcome::rejected,
         Bytes(), 4, notNumber},
        {"number too long", encodeNumberCharFromText, textCell(u"12345"), 4, Outcome::rejected,
         Bytes(), 3,
         "Fastload Warning: Column \"Price\"(number) on row 42 is too large for the declared "
         "width(5>4)."},
        // FLOAT from text.
        {"text float missing", encodeFloatFromText, missingTextCell(), 8, Outcome::null, textNull8},
        {"text float value", encodeFloatFromText, textCell(u"12.5"), 8, Outcome::value,
         leBytes(test::bitsOf(12.5), 8)},
        {"text float overflow", encodeFloatFromText, textCell(u"1e1234"), 8, Outcome::value,
         leBytes(parseOverflowBits, 8)},
        {"text float nan is data", encodeFloatFromText, textCell(u"nan"), 8, Outcome::value,
         hex("00 00 00 00 00 00 F8 FF")},
        {"text float null", encodeFloatFromText, textCell(u"null"), 8, Outcome::null, textNull8},
        {"text float NULL with cast 2", encodeFloatFromText, textCell(u"NULL"), 8, Outcome::null,
         textNull8, 0, "", 0, 2},
        {"text float not a number", encodeFloatFromText, textCell(u"abc"), 8, Outcome::rejected,
         Bytes(), 8, notFloat},
        {"text float empty", encodeFloatFromText, textCell(u""), 8, Outcome::rejected, Bytes(), 8,
         notFloat},
        {"text float cast 1 null", encodeFloatFromText, textCell(u"abc"), 8, Outcome::null,
         textNull8, 0, "", 0, 1},
        {"text float cast 2 nan", encodeFloatFromText, textCell(u"abc"), 8, Outcome::value,
         hex("00 00 00 00 00 00 F8 FF"), 0, "", 0, 2},
        {"text float cast 3 zero", encodeFloatFromText, textCell(u"abc"), 8, Outcome::value,
         Bytes(8, 0), 0, "", 0, 3},
        {"text float cast 7 null", encodeFloatFromText, textCell(u"abc"), 8, Outcome::null,
         textNull8, 0, "", 0, 7},
        {"text float cast minus 1 null", encodeFloatFromText, textCell(u"abc"), 8, Outcome::null,
         textNull8, 0, "", 0, -1},
    };
}

void PrintTo(const EncodeCase& c, std::ostream* out) { *out << c.name; }

std::string caseName(const testing::TestParamInfo<EncodeCase>& info) {
    std::string name;
    for (const char* c = info.param.name; *c != '\0'; ++c) name += (*c == ' ') ? '_' : *c;
    return name;
}

class FieldEncoderCases : public testing::TestWithParam<EncodeCase> {};

// Position 0 of a record with two indicator bytes; its NULL bit is 0x80 of
// the first. Every field byte starts untouched, so writes past the field show.
TEST_P(FieldEncoderCases, WritesFieldOrRejects) {
    const EncodeCase& c = GetParam();
    FakeWriter writer(10);
    writer.charWidths[0] = c.width;
    writer.castChar = c.castChar;
    writer.castFloat = c.castFloat;
    writer.rowsIn = 42;
    uint8_t* const start = writer.slotCursor;

    const bool rejected = c.encoder(&writer, 0, c.cell.data());

    EXPECT_EQ(rejected, c.outcome == Outcome::rejected);
    EXPECT_EQ(writer.rowStatus, c.status);
    if (c.outcome == Outcome::rejected) {
        EXPECT_EQ(writer.slotCursor, start);
        EXPECT_EQ(writer.log, std::vector<std::string>{c.warning});
        EXPECT_EQ(writer.warningCount, 1);
    } else {
        EXPECT_EQ(writer.slotCursor, start + c.width);
        EXPECT_EQ(Bytes(start, start + c.width), c.field);
        EXPECT_TRUE(writer.log.empty());
        EXPECT_EQ(writer.warningCount, 0);
    }
    EXPECT_EQ(writer.record[0], c.outcome == Outcome::null ? 0x80 : 0x00);
    EXPECT_EQ(writer.record[1], 0x00);
    for (int32_t k = c.width; k < c.width + 16; ++k) EXPECT_EQ(start[k], U) << "byte " << k;
}

INSTANTIATE_TEST_SUITE_P(Cells, FieldEncoderCases, testing::ValuesIn(encodeCases()), caseName);

TEST(FieldEncoders, NullBitOfEachPosition) {
    for (int32_t position = 0; position < 17; ++position) {
        FakeWriter writer(17);
        const std::vector<char> cell = test::intCell(intMissing);
        ASSERT_FALSE(encodeBigIntFromInt(&writer, position, cell.data()));
        for (int32_t byte = 0; byte < 3; ++byte) {
            const int expected = byte == position / 8 ? 0x80 >> (position % 8) : 0;
            EXPECT_EQ(writer.record[static_cast<size_t>(byte)], expected) << position;
        }
    }
}

// Encodes one record, as the record writer does, and returns its bytes.
Bytes encodeRecord(FakeWriter& writer, const std::vector<FieldEncoder>& encoders,
                   const std::vector<std::vector<char>>& cells) {
    uint8_t* const begin = writer.record.data();
    for (size_t i = 0; i < encoders.size(); ++i) {
        EXPECT_FALSE(encoders[i](&writer, static_cast<int32_t>(i), cells[i].data()));
    }
    return Bytes(begin, writer.slotCursor);
}

TEST(FieldEncoders, ThreeFieldsSecondNull) {
    FakeWriter writer(3);
    writer.charWidths = {0, 0, 4};
    const Bytes record = encodeRecord(
        writer, {encodeBigIntFromInt, encodeFloatFromDouble, encodeCharFromText},
        {test::intCell(7), test::floatBitsCell(floatMissingBits), test::textCell(u"ab")});
    const Bytes expected = {0x40, 7, 0, 0, 0, 0, 0,    0,    0,    U,   U,
                            U,    U, U, U, U, U, 0x61, 0x62, 0x20, 0x20};
    EXPECT_EQ(record, expected);
}

TEST(FieldEncoders, NinthFieldNullTakesSecondIndicatorByte) {
    FakeWriter writer(9);
    std::vector<FieldEncoder> encoders(9, encodeByteIntFromInt);
    std::vector<std::vector<char>> cells(9, test::intCell(1));
    cells[8] = test::intCell(intMissing);
    const Bytes record = encodeRecord(writer, encoders, cells);
    const Bytes expected = {0x00, 0x80, 1, 1, 1, 1, 1, 1, 1, 1, U};
    EXPECT_EQ(record, expected);
}

// The column name is inserted as it stands, never read as a pattern.
TEST(FieldEncoders, ColumnNameIsNotAPattern) {
    FakeWriter writer(1);
    writer.columnNames[0] = "a%1\"b\xC3\xA9%%2";
    writer.rowsIn = 7;
    const std::vector<char> cell = test::textCell(u"x");
    ASSERT_TRUE(encodeFloatFromText(&writer, 0, cell.data()));
    EXPECT_EQ(writer.log, std::vector<std::string>{
                              "Fastload Warning: Column \"a%1\"b\xC3\xA9%%2\" on row 7 is not a "
                              "floating-point number."});
}

TEST(FieldEncoders, WarningShowsLargeRowNumber) {
    FakeWriter writer(1);
    writer.rowsIn = 5000000000;
    const std::vector<char> cell = test::intCell(128);
    ASSERT_TRUE(encodeByteIntFromInt(&writer, 0, cell.data()));
    ASSERT_EQ(writer.log.size(), 1u);
    EXPECT_NE(writer.log[0].find("on row 5000000000 is"), std::string::npos);
}

// The record writer abandons a rejected record; the cursor must still be
// where the rejecting field began, after earlier fields of the row moved it.
TEST(FieldEncoders, RejectionLeavesCursorAtItsField) {
    FakeWriter writer(2);
    writer.charWidths = {0, 3};
    const std::vector<char> first = test::intCell(1);
    const std::vector<char> second = test::textCell(u"abcd");
    ASSERT_FALSE(encodeIntegerFromInt(&writer, 0, first.data()));
    uint8_t* const fieldStart = writer.slotCursor;
    ASSERT_TRUE(encodeCharFromText(&writer, 1, second.data()));
    EXPECT_EQ(writer.slotCursor, fieldStart);
    EXPECT_EQ(writer.rowStatus, 2);
}

TEST(FieldEncoders, LongTextIntoWideChar) {
    FakeWriter writer(1);
    writer.charWidths = {1000};
    const std::u16string text = u"a twenty-char text\u00E9";
    const std::vector<char> cell = test::textCell(text);
    uint8_t* const start = writer.slotCursor;
    ASSERT_FALSE(encodeCharFromText(&writer, 0, cell.data()));
    EXPECT_EQ(writer.slotCursor, start + 1000);
    const std::string expected = "a twenty-char text\xC3\xA9";
    EXPECT_EQ(std::string(start, start + expected.size()), expected);
    EXPECT_EQ(Bytes(start + expected.size(), start + 1000), Bytes(1000 - expected.size(), 0x20));
}

}  // namespace

// The CHAR encoders copy runs of ASCII many units at a time and fill blanks in
// wide stores: every text length around those steps, into every width
// around it, with and without one two-byte character at each place, against
// a unit-by-unit reference, and never a byte past the field.
TEST(FieldEncoders, CharFieldsMatchUnitByUnitConversionAtEveryLength) {
    for (int32_t length = 0; length <= 40; ++length) {
        for (int32_t nonAsciiAt = -1; nonAsciiAt < length; ++nonAsciiAt) {
            std::u16string text;
            std::string utf8;
            for (int32_t k = 0; k < length; ++k) {
                const char16_t unit =
                    k == nonAsciiAt ? u'\u00E9' : static_cast<char16_t>(u'a' + k % 26);
                text += unit;
                utf8 +=
                    unit < 0x80 ? std::string(1, static_cast<char>(unit)) : std::string("\xC3\xA9");
            }
            const std::vector<char> cell = test::textCell(text);
            for (int32_t width = 0; width <= 72; ++width) {
                for (int32_t castChar = 0; castChar <= 1; ++castChar) {
                    FakeWriter writer(1, 80);
                    writer.charWidths = {width};
                    writer.castChar = castChar;
                    uint8_t* const start = writer.slotCursor;
                    const bool rejected = encodeCharFromText(&writer, 0, cell.data());
                    SCOPED_TRACE("length " + std::to_string(length) + ", non-ASCII at " +
                                 std::to_string(nonAsciiAt) + ", width " + std::to_string(width) +
                                 ", castChar " + std::to_string(castChar));
                    const bool fits = static_cast<int32_t>(utf8.size()) <= width;
                    ASSERT_EQ(rejected, !fits && castChar == 0);
                    EXPECT_EQ(Bytes(start + width, start + 80),
                              Bytes(static_cast<size_t>(80 - width), U));
                    if (rejected) continue;
                    // Cut text keeps whole characters only.
                    std::string kept =
                        utf8.substr(0, static_cast<size_t>(std::min<int32_t>(
                                           width, static_cast<int32_t>(utf8.size()))));
                    if (!fits && !kept.empty() && (static_cast<uint8_t>(kept.back()) == 0xC3))
                        kept.pop_back();
                    kept.resize(static_cast<size_t>(width), ' ');
                    EXPECT_EQ(std::string(start, start + width), kept);
                    EXPECT_EQ(writer.slotCursor, start + width);
                }
            }
        }
    }
}

// Numeric text: one byte per unit and blanks, at every length into every width.
TEST(FieldEncoders, NumberCharFieldsAtEveryLength) {
    for (int32_t length = 0; length <= 24; ++length) {
        std::u16string text;
        for (int32_t k = 0; k < length; ++k) text += static_cast<char16_t>(u'0' + k % 10);
        const std::vector<char> cell = test::textCell(text);
        for (int32_t width = length; width <= 40; ++width) {
            FakeWriter writer(1, 64);
            writer.charWidths = {width};
            uint8_t* const start = writer.slotCursor;
            ASSERT_FALSE(encodeNumberCharFromText(&writer, 0, cell.data()));
            std::string expected(text.begin(), text.end());
            expected.resize(static_cast<size_t>(width), ' ');
            EXPECT_EQ(std::string(start, start + width), expected) << length << " into " << width;
            EXPECT_EQ(Bytes(start + width, start + 64), Bytes(static_cast<size_t>(64 - width), U));
        }
    }
}

// Numeric text is checked eight units at a time where it is long enough, one
// by one where not: every code unit, at places of both, is taken exactly when
// it is a number character, and then lands as its byte.
TEST(FieldEncoders, NumberCharTakesExactlyTheNumberCharactersEverywhere) {
    for (int32_t length : {5, 8, 11, 19}) {
        for (uint32_t u = 0; u <= 0xFFFF; ++u) {
            const int32_t at = static_cast<int32_t>(u % static_cast<uint32_t>(length));
            std::u16string text(static_cast<size_t>(length), u'7');
            text[static_cast<size_t>(at)] = static_cast<char16_t>(u);
            const std::vector<char> cell = test::textCell(text);
            FakeWriter writer(1, 24);
            writer.charWidths = {length + 1};
            uint8_t* const start = writer.slotCursor;
            const bool isNumber = u < 0x80 && numberCharacters[u];
            ASSERT_EQ(encodeNumberCharFromText(&writer, 0, cell.data()), !isNumber)
                << "unit " << u << " at " << at << " of " << length;
            if (!isNumber) continue;
            ASSERT_EQ(start[at], static_cast<uint8_t>(u));
            ASSERT_EQ(start[length], 0x20);
        }
    }
}
