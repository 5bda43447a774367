#include "encoding/decimal_parser.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "encoder_test_support.h"
#include "encoding/host_cells.h"

namespace {

using test::bitsOf;

constexpr uint64_t plusZero = 0x0000000000000000ull;
constexpr uint64_t minusZero = 0x8000000000000000ull;
constexpr uint64_t plusInfinity = 0x7FF0000000000000ull;
constexpr uint64_t minusInfinity = 0xFFF0000000000000ull;
constexpr uint64_t minusOverflow = 0xFFEFFFFFFFFFFFFFull;

struct ParseCase {
    const char* name;
    std::u16string text;
    bool ok;
    uint64_t bits;
};

std::u16string repeated(char16_t unit, size_t count) { return std::u16string(count, unit); }

// Each case's bits are compared exactly, so +0.0 and -0.0 and the NaN
// patterns are told apart.
std::vector<ParseCase> parseCases() {
    return {
        // No number at all.
        {"empty", u"", false, parseEmptyBits},
        {"three blanks", u"   ", false, parseEmptyBits},
        {"tab cr lf only", u"\t\r\n", false, parseEmptyBits},
        {"lone plus", u"+", false, parseFailureBits},
        {"lone minus", u"-", false, parseFailureBits},
        {"lone soft hyphen", u"\u00AD", false, parseFailureBits},
        {"blank then plus", u"  +", false, parseFailureBits},
        {"lone point", u".", false, plusZero},
        {"minus point", u"-.", false, minusZero},
        {"point then letter", u".x", false, parseFailureBits},
        {"point then exponent", u".e5", false, parseFailureBits},
        {"letter", u"x", false, parseFailureBits},
        {"two letters", u"ab", false, parseFailureBits},
        {"blank after sign", u"- 12", false, parseFailureBits},
        {"other white space not skipped", u"\u00A012", false, parseFailureBits},
        // Integers and signs.
        {"integer", u"12", true, bitsOf(12.0)},
        {"blanks minus integer", u"  -12", true, bitsOf(-12.0)},
        {"soft hyphen integer", u"\u00AD12", true, bitsOf(-12.0)},
        {"plus integer", u"+12", true, bitsOf(12.0)},
        {"leading tab", u"\t7", true, bitsOf(7.0)},
        {"minus zero", u"-0", true, minusZero},
        {"trailing blank", u"12 ", true, bitsOf(12.0)},
        // Fractions.
        {"fraction", u"12.5", true, bitsOf(12.5)},
        {"point first", u".5", true, bitsOf(0.5)},
        {"negative fraction", u"-0.25", true, bitsOf(-0.25)},
        {"integer and point", u"5.", true, bitsOf(5.0)},
        {"point and letter after digits", u"5.x", true, bitsOf(5.0)},
        {"zeros only", u"0.000", true, plusZero},
        {"minus zeros only", u"-0.000", true, plusZero},
        {"zero skip counts in scale", u"0.00012", true, bitsOf(12 / 1e5)},
        {"six hundred zeros then five", u"0." + repeated(u'0', 600) + u"5", true, plusZero},
        {"seven hundred zeros then five", u"." + repeated(u'0', 700) + u"5", true, plusZero},
        {"nineteen fraction digits", u"0.1000000000000000099", true, bitsOf(1e16 / 1e17)},
        {"seventeen zeros then exponent", u"1.00000000000000000e2", true, bitsOf(100.0)},
        {"eighteen zeros then exponent", u"1.000000000000000000e2", true, bitsOf(100.0)},
        // What follows a number.
        {"comma after integer", u"1,5", false, parseFailureBits},
        {"comma at end", u"12,", false, parseFailureBits},
        {"comma after fraction", u"1.5,2", true, bitsOf(1.5)},
        {"letters after integer", u"12abc", true, bitsOf(12.0)},
        {"blank inside", u"1 000", true, bitsOf(1.0)},
        // Exponents.
        {"exponent", u"1.5e3", true, bitsOf(1500.0)},
        {"exponent into fraction", u"1.25e1", true, bitsOf(12.5)},
        {"upper negative exponent", u"5E-1", true, bitsOf(0.5)},
        {"plus exponent", u"1e+05", true, bitsOf(1e5)},
        {"bare e", u"1e", true, bitsOf(1.0)},
        {"e plus", u"1e+", true, bitsOf(1.0)},
        {"e minus", u"1e-", true, bitsOf(1.0)},
        {"e minus zero", u"1e-0", true, bitsOf(1.0)},
        {"e then letter", u"1.5ex", true, bitsOf(1.5)},
        {"exponent then letters", u"1e5x", true, bitsOf(1e5)},
        {"leading exponent zeros", u"1e0005", true, bitsOf(100000.0)},
        {"many leading exponent zeros", u"1e0000000000000000005", true, bitsOf(1e5)},
        {"largest power", u"1e308", true, bitsOf(1e308)},
        {"exponent 309 saturates", u"1e309", true, parseOverflowBits},
        {"product overflows", u"10e308", true, plusInfinity},
        {"negative beyond range", u"-1e400", true, minusOverflow},
        {"four exponent digits overflow", u"1e1234", true, parseOverflowBits},
        {"four exponent digits negative", u"-1e1234", true, minusOverflow},
        {"endless exponent", u"1e99999999999999999999999", true, parseOverflowBits},
        {"four negative exponent digits", u"1e-1234", true, plusZero},
        {"endless negative exponent", u"1e-99999999999999999999", true, plusZero},
        {"exponent against long scale", u"0." + repeated(u'0', 400) + u"1e400", true, bitsOf(0.1)},
        {"two-step division", u"1e-320", true, bitsOf(1.0 / 1e12 / 1e308)},
        {"two-step division underflows", u"1e-324", true, plusZero},
        {"underflow is zero", u"1e-325", true, plusZero},
        {"underflow of zero", u"0e-400", true, plusZero},
        {"underflow far", u"1e-400", true, plusZero},
        {"negative underflow", u"-1e-400", true, minusZero},
        {"zero with huge exponent", u"0e400", true, plusZero},
        {"minus zero with huge exponent", u"-0e1234", true, minusZero},
        {"fraction below exponent", u"2e-3", true, bitsOf(2 / 1e3)},
        // Words.
        {"nan", u"nan", true, parseNanBits},
        {"NaN", u"NaN", true, parseNanBits},
        {"minus nan", u"-nan", true, parseNanBits},
        {"nan digit", u"nan1", true, parseNanBits},
        {"nana", u"nana", false, parseFailureBits},
        {"inf", u"inf", true, plusInfinity},
        {"minus INF", u"-INF", true, minusInfinity},
        {"soft hyphen inf", u"\u00ADinf", true, minusInfinity},
        {"infinity", u"infinity", false, parseFailureBits},
        {"null", u"null", true, floatMissingBits},
        {"NULL", u"NULL", true, floatMissingBits},
        {"minus null", u"-null", true, floatMissingBits},
        {"null then blank", u"null x", true, floatMissingBits},
        {"nul", u"nul", false, parseFailureBits},
        {"nulls", u"nulls", false, parseFailureBits},
        {"other word", u"abc", false, parseFailureBits},
    };
}

// Printed by name instead of as raw bytes when a case fails.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class DecimalParserCases : public testing::TestWithParam<ParseCase> {};

std::string caseName(const testing::TestParamInfo<ParseCase>& info) {
    std::string name;
    for (const char* c = info.param.name; *c != '\0'; ++c) {
        name += (std::isalnum(static_cast<unsigned char>(*c)) != 0) ? *c : '_';
    }
    return name;
}

void expectParse(const ParseCase& c, double value, char ok) {
    EXPECT_EQ(ok != 0, c.ok);
    EXPECT_EQ(bitsOf(value), c.bits) << "value " << value;
}

TEST_P(DecimalParserCases, ReadsTheWholeText) {
    const ParseCase& c = GetParam();
    char ok = 2;
    const double value = parseDecimalText(c.text.data(), &ok, static_cast<int32_t>(c.text.size()));
    expectParse(c, value, ok);
}

// An exact-size heap buffer: the address sanitizer reports any read at n.
TEST_P(DecimalParserCases, ReadsNothingAtOrBeyondN) {
    const ParseCase& c = GetParam();
    const size_t n = c.text.size();
    std::unique_ptr<char16_t[]> exact(new char16_t[n]);
    std::memcpy(exact.get(), c.text.data(), n * sizeof(char16_t));
    char ok = 2;
    const double value = parseDecimalText(exact.get(), &ok, static_cast<int32_t>(n));
    expectParse(c, value, ok);

    // Unit n holds something that would change the result if it were read.
    for (char16_t poison : std::u16string(u"7e.l0a-")) {
        std::u16string padded = c.text + poison;
        ok = 2;
        const double paddedValue = parseDecimalText(padded.data(), &ok, static_cast<int32_t>(n));
        expectParse(c, paddedValue, ok);
    }
}

// Text cells put their units right after a prefix of 1 to 4 bytes.
TEST_P(DecimalParserCases, ReadsUnitsAtAnOddAddress) {
    const ParseCase& c = GetParam();
    std::vector<unsigned char> bytes(1 + 2 * c.text.size());
    for (size_t k = 0; k < c.text.size(); ++k) {
        bytes[1 + 2 * k] = static_cast<unsigned char>(c.text[k] & 0xFF);
        bytes[2 + 2 * k] = static_cast<unsigned char>(c.text[k] >> 8);
    }
    char ok = 2;
    const double value = parseDecimalText(reinterpret_cast<const char16_t*>(bytes.data() + 1), &ok,
                                          static_cast<int32_t>(c.text.size()));
    expectParse(c, value, ok);
}

INSTANTIATE_TEST_SUITE_P(Texts, DecimalParserCases, testing::ValuesIn(parseCases()), caseName);

TEST(DecimalParser, NegativeCountIsEmpty) {
    char ok = 2;
    EXPECT_EQ(bitsOf(parseDecimalText(u"12", &ok, -3)), parseEmptyBits);
    EXPECT_EQ(ok, 0);
}

TEST(DecimalParser, PowersOfTenAreCorrectlyRounded) {
    for (int k = 0; k <= 308; ++k) {
        const std::string text = "1e" + std::to_string(k);
        EXPECT_EQ(bitsOf(powersOfTen[k]), bitsOf(std::strtod(text.c_str(), nullptr))) << k;
    }
}

}  // namespace
