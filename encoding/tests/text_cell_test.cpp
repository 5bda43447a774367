#include "encoding/text_cell.h"

#include <gtest/gtest.h>

#include <vector>

#include "encoder_test_support.h"
#include "encoding/number_characters.h"

namespace {

struct PrefixCase {
    const char* name;
    std::vector<uint8_t> prefix;
    bool missing;
    int32_t unitCount;
};

void PrintTo(const PrefixCase& c, std::ostream* out) { *out << c.name; }

class TextCellPrefixes : public testing::TestWithParam<PrefixCase> {};

TEST_P(TextCellPrefixes, DecodesLengthAndFindsFirstUnit) {
    const PrefixCase& c = GetParam();
    std::vector<char> cell(c.prefix.begin(), c.prefix.end());
    cell.resize(cell.size() + 8, 0);  // some unit bytes, as in a real cell
    const TextCell text = readTextCell(cell.data());
    EXPECT_EQ(text.missing, c.missing);
    EXPECT_EQ(text.unitCount, c.unitCount);
    EXPECT_EQ(reinterpret_cast<const char*>(text.units), cell.data() + c.prefix.size());
}

INSTANTIATE_TEST_SUITE_P(
    WorkedValues, TextCellPrefixes,
    testing::Values(
        PrefixCase{"V0_missing", {0x80}, true, 0}, PrefixCase{"V1_empty", {0x81}, false, 0},
        PrefixCase{"V4_three_units", {0x84}, false, 3}, PrefixCase{"V127", {0xFF}, false, 126},
        PrefixCase{"V128", {0x00, 0x81}, false, 127}, PrefixCase{"V201", {0x49, 0x81}, false, 200},
        PrefixCase{"V16383_largest_two_byte", {0x7F, 0xFF}, false, 16382},
        PrefixCase{"V16384_smallest_three_byte", {0x00, 0x00, 0x81}, false, 16383},
        PrefixCase{"V2097152_smallest_four_byte", {0x00, 0x00, 0x00, 0x81}, false, 2097151},
        PrefixCase{"V268435455_largest", {0x7F, 0x7F, 0x7F, 0xFF}, false, 268435454},
        PrefixCase{"V0_in_two_bytes", {0x00, 0x80}, true, 0},
        // The fourth byte ends the prefix whatever its high bit says.
        PrefixCase{"fourth_byte_high_bit_clear", {0x00, 0x00, 0x00, 0x01}, false, 2097151},
        PrefixCase{"fourth_byte_clear_largest", {0x7F, 0x7F, 0x7F, 0x7F}, false, 268435454}),
    [](const testing::TestParamInfo<PrefixCase>& info) { return std::string(info.param.name); });

TEST(TextCell, ReadsUnitsLittleEndian) {
    const std::vector<char> cell = test::textCell(u"a\u00E9\U0001F600");
    const TextCell text = readTextCell(cell.data());
    ASSERT_EQ(text.unitCount, 4);
    EXPECT_EQ(textUnit(text, 0), u'a');
    EXPECT_EQ(textUnit(text, 1), u'\u00E9');
    EXPECT_EQ(textUnit(text, 2), 0xD83D);
    EXPECT_EQ(textUnit(text, 3), 0xDE00);
}

TEST(TextCell, LongTextTakesAThreeBytePrefix) {
    const std::vector<char> cell = test::textCell(std::u16string(20000, u'x'));
    const TextCell text = readTextCell(cell.data());
    EXPECT_FALSE(text.missing);
    EXPECT_EQ(text.unitCount, 20000);
    EXPECT_EQ(reinterpret_cast<const char*>(text.units), cell.data() + 3);
}

TEST(NumberCharacters, HoldsExactlyTheTwentySixCodes) {
    int members = 0;
    for (int code = 0; code < 128; ++code) {
        const bool expected = code <= 0x0C || code == ' ' || code == ',' || code == '.' ||
                              (code >= '0' && code <= '9');
        EXPECT_EQ(numberCharacters[code], expected) << code;
        members += numberCharacters[code] ? 1 : 0;
    }
    EXPECT_EQ(members, 26);
}

}  // namespace
