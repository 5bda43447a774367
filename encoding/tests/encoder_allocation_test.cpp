// Counts every allocation of this program, to show that accepting a value
// allocates nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "allocation_counter.h"
#include "encoder_test_support.h"
#include "encoding/decimal_parser.h"
#include "encoding/field_encoders.h"
#include "encoding/host_cells.h"

namespace {

using test::FakeWriter;

struct Field {
    FieldEncoder encoder;
    std::vector<char> cell;
    int32_t width;
};

TEST(EncoderAllocations, AcceptingPathAllocatesNothing) {
    const std::u16string longText(900, u'\u00E9');
    const std::vector<Field> fields = {
        {encodeFloatFromDouble, test::floatCell(2.5), 0},
        {encodeFloatFromDouble, test::floatBitsCell(floatMissingBits), 0},
        {encodeFloatFromInt, test::intCell(12), 0},
        {encodeBigIntFromInt, test::intCell(0xFFFFFFFE), 0},
        {encodeIntegerFromInt, test::intCell(2147483647), 0},
        {encodeSmallIntFromInt, test::intCell(intMissing), 0},
        {encodeByteIntFromInt, test::intCell(127), 0},
        {encodeCharFromText, test::textCell(u"a twenty-char text \U0001F600"), 1000},
        {encodeCharFromText, test::textCell(longText), 1000},  // cut by castChar
        {encodeCharFromText, test::missingTextCell(), 10},
        {encodeNumberCharFromText, test::textCell(u"1234.5"), 12},
        {encodeFloatFromText, test::textCell(u"-12.5e3"), 0},
        {encodeFloatFromText, test::textCell(u"null"), 0},
        {encodeFloatFromText, test::textCell(u"abc"), 0},  // castFloat 2
    };
    FakeWriter writer(static_cast<int32_t>(fields.size()), 8192);
    for (size_t i = 0; i < fields.size(); ++i) writer.charWidths[i] = fields[i].width;
    writer.castChar = 1;
    writer.castFloat = 2;

    const long before = allocationCount();
    bool anyRejected = false;
    for (size_t i = 0; i < fields.size(); ++i) {
        anyRejected |= fields[i].encoder(&writer, static_cast<int32_t>(i), fields[i].cell.data());
    }
    const long during = allocationCount() - before;
    EXPECT_FALSE(anyRejected);
    EXPECT_EQ(during, 0);
}

TEST(EncoderAllocations, ParserAllocatesNothing) {
    const std::u16string texts[] = {u"  -12.5e-3", u"0.00012", u"nan", u"null", u"1,5", u""};
    const long before = allocationCount();
    double sum = 0;
    for (const std::u16string& text : texts) {
        char ok = 0;
        sum += parseDecimalText(text.data(), &ok, static_cast<int32_t>(text.size()));
    }
    EXPECT_EQ(allocationCount() - before, 0);
    EXPECT_NE(sum, 0.0);
}

// Once the budget is spent a rejection builds no text either.
TEST(EncoderAllocations, UnloggedRejectionAllocatesNothing) {
    FakeWriter writer(1);
    writer.warningCount = 101;
    const std::vector<char> cell = test::intCell(0x80000000u);
    const long before = allocationCount();
    const bool rejected = encodeIntegerFromInt(&writer, 0, cell.data());
    EXPECT_EQ(allocationCount() - before, 0);
    EXPECT_TRUE(rejected);
}

// The counter does count: a logged warning builds its text.
TEST(EncoderAllocations, LoggedWarningIsCounted) {
    FakeWriter writer(1);
    writer.log.reserve(4);
    const std::vector<char> cell = test::intCell(0x80000000u);
    const long before = allocationCount();
    EXPECT_TRUE(encodeIntegerFromInt(&writer, 0, cell.data()));
    EXPECT_GT(allocationCount() - before, 0);
}

}  // namespace
