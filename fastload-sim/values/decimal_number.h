#pragma once
// An exact decimal number, for DECIMAL columns and fields and for numeric
// text: sign, coefficient digits and scale, so that 12.50 stays 12.50 and a
// 38-digit value loses nothing on its way into SQLite.
#include <cstdint>
#include <string>
#include <string_view>

namespace fastloadsim {

// DECIMAL(19..38) fields are 16-byte integers.
__extension__ typedef unsigned __int128 UnsignedInt128;
__extension__ typedef __int128 SignedInt128;

class DecimalNumber {
public:
    enum class ParseResult { ok, invalid, tooLarge };

    DecimalNumber() = default;

    // [+|-]digits[.digits][(E|e)[+|-]digits], or [+|-].digits[...]; no blanks.
    static ParseResult parse(std::string_view text, DecimalNumber* out);
    static DecimalNumber fromInteger(int64_t value);
    // A scaled binary value, as a DECIMAL field holds it: magnitude and sign
    // of the unscaled integer, and the scale.
    static DecimalNumber fromUnscaled(bool negative, UnsignedInt128 magnitude, int scale);

    bool isZero() const { return digits.empty(); }
    bool isNegative() const { return negative; }
    // No digit other than 0 after the decimal point.
    bool isIntegral() const;
    // Digits before the decimal point (0 when the magnitude is below 1).
    int integerDigits() const;
    // Digits of the unscaled coefficient.
    int coefficientDigits() const { return static_cast<int>(digits.size()); }
    int scale() const { return fractionDigits; }

    // Exactly `newScale` digits after the point: zeros added, or rounded half
    // away from zero.
    DecimalNumber rescaled(int newScale) const;
    // Plain text with exactly scale() digits after the point; zero is never
    // negative.
    std::string toText() const;
    // The integral value when it fits into 64 bits.
    bool toInt64(int64_t* out) const;
    // Nearest binary64; an infinity when it is too large for one.
    double toDouble() const;

private:
    bool negative = false;
    std::string digits;  // coefficient without leading zeros; empty for zero
    int fractionDigits = 0;
};

}  // namespace fastloadsim
