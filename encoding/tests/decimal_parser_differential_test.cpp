#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <random>
#include <string>

#include "encoder_test_support.h"
#include "encoding/decimal_parser.h"

namespace {

// Distance in units in the last place, through the ordered integer form of
// the bit patterns (negative values mirrored below zero).
uint64_t ulpDistance(double a, double b) {
    auto ordered = [](double d) {
        const uint64_t bits = test::bitsOf(d);
        return (bits >> 63) != 0 ? static_cast<int64_t>(0x8000000000000000ull - bits)
                                 : static_cast<int64_t>(bits);
    };
    const int64_t x = ordered(a);
    const int64_t y = ordered(b);
    return x > y ? static_cast<uint64_t>(x - y) : static_cast<uint64_t>(y - x);
}

// Up to 15 significant digits with a point anywhere and a small exponent:
// every such text is within one rounding step of the correctly rounded value.
std::string randomDecimal(std::mt19937_64& random) {
    std::uniform_int_distribution<int> digitCount(1, 15);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> coin(0, 1);
    std::uniform_int_distribution<int> exponent(-20, 20);

    std::string text;
    if (coin(random) != 0) text += '-';
    const int digits = digitCount(random);
    std::string mantissa;
    for (int k = 0; k < digits; ++k) mantissa += static_cast<char>('0' + digit(random));
    const int point = std::uniform_int_distribution<int>(0, digits)(random);
    if (point == 0) {
        text += '.' + mantissa;
    } else {
        text += mantissa.substr(0, static_cast<size_t>(point));
        if (point < digits) text += '.' + mantissa.substr(static_cast<size_t>(point));
    }
    if (coin(random) != 0)
        text += (coin(random) != 0 ? 'e' : 'E') + std::to_string(exponent(random));
    return text;
}

TEST(DecimalParserDifferential, AgreesWithFromCharsWithinOneUlp) {
    std::mt19937_64 random(20240611);
    for (int round = 0; round < 50000; ++round) {
        const std::string text = randomDecimal(random);
        double expected = 0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), expected);
        ASSERT_EQ(result.ec, std::errc()) << text;
        ASSERT_EQ(result.ptr, text.data() + text.size()) << text;

        const std::u16string units(text.begin(), text.end());
        char ok = 0;
        const double value =
            parseDecimalText(units.data(), &ok, static_cast<int32_t>(units.size()));
        ASSERT_EQ(ok, 1) << text;
        ASSERT_LE(ulpDistance(value, expected), 1u) << text << " gave " << value;
    }
}

}  // namespace
