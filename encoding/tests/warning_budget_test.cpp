#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoder_test_support.h"
#include "encoding/field_encoders.h"

namespace {

using test::FakeWriter;

const std::string warningsTrailer = "Fastload: Some More Warnings won't be reported...";
const std::string errorsTrailer = "Some More Errors won't be reported...";

// One rejecting cell per kind of rejection, with its encoder and status.
struct Rejection {
    FieldEncoder encoder;
    std::vector<char> cell;
    int32_t status;
};

std::vector<Rejection> rejections() {
    return {
        {encodeIntegerFromInt, test::intCell(0x80000000u), 5},
        {encodeByteIntFromInt, test::intCell(200), 6},
        {encodeSmallIntFromInt, test::intCell(40000), 7},
        {encodeCharFromText, test::textCell(u"abcd"), 2},
        {encodeNumberCharFromText, test::textCell(u"-1"), 4},
        {encodeFloatFromText, test::textCell(u"x"), 8},
        {encodeNumberCharFromText, test::textCell(u"12345"), 3},
    };
}

// 150 rejected rows of every kind: the first 100 are logged, then one trailer
// line, and every row still carries its status.
TEST(WarningBudget, HundredWarningsThenOneTrailer) {
    FakeWriter writer(1);
    writer.charWidths = {3};
    const std::vector<Rejection> kinds = rejections();
    for (int64_t row = 1; row <= 150; ++row) {
        const Rejection& kind = kinds[static_cast<size_t>(row - 1) % kinds.size()];
        writer.rowsIn = row;
        writer.startRecord();
        ASSERT_TRUE(kind.encoder(&writer, 0, kind.cell.data())) << row;
        EXPECT_EQ(writer.rowStatus, kind.status) << row;
    }
    ASSERT_EQ(writer.log.size(), 101u);
    for (size_t k = 0; k < 100; ++k) {
        EXPECT_NE(writer.log[k].find(" on row " + std::to_string(k + 1) + " "), std::string::npos)
            << writer.log[k];
    }
    // Row 100 is the second kind (BYTEINT), whose trailer is the warnings one.
    EXPECT_EQ(writer.log[100], warningsTrailer);
    EXPECT_EQ(writer.warningCount, 101);
}

TEST(WarningBudget, NumberWidthWarningHasItsOwnTrailer) {
    FakeWriter writer(1);
    writer.charWidths = {3};
    writer.warningCount = 99;
    const std::vector<char> cell = test::textCell(u"12345");
    ASSERT_TRUE(encodeNumberCharFromText(&writer, 0, cell.data()));
    ASSERT_EQ(writer.log.size(), 2u);
    EXPECT_EQ(writer.log[1], errorsTrailer);
    EXPECT_EQ(writer.warningCount, 101);
}

TEST(WarningBudget, SpentBudgetLogsNothing) {
    FakeWriter writer(1);
    writer.warningCount = 101;
    const std::vector<char> cell = test::intCell(0xFFFFFFFE);
    ASSERT_TRUE(encodeIntegerFromInt(&writer, 0, cell.data()));
    EXPECT_TRUE(writer.log.empty());
    EXPECT_EQ(writer.rowStatus, 5);
    EXPECT_EQ(writer.warningCount, 101);
}

}  // namespace
