#include "fastload-sim/values/decimal_number.h"

#include <cstdlib>
#include <limits>

namespace fastloadsim {

namespace {

// Scales beyond this only matter below the smallest binary64; the digits are
// rounded away there, which changes no value that any column can hold.
constexpr int64_t maxKeptScale = 100000;
// A coefficient this many digits above the point is larger than any value a
// column or binary64 holds.
constexpr int64_t maxIntegerDigits = 400;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

void stripLeadingZeros(std::string* digits) {
    size_t zeros = 0;
    while (zeros < digits->size() && (*digits)[zeros] == '0') ++zeros;
    digits->erase(0, zeros);
}

}  // namespace

DecimalNumber::ParseResult DecimalNumber::parse(std::string_view text, DecimalNumber* out) {
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    std::string digits;
    int64_t fraction = 0;
    size_t mantissaDigits = 0;
    while (at < text.size() && isDigit(text[at])) {
        digits += text[at++];
        ++mantissaDigits;
    }
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && isDigit(text[at])) {
            digits += text[at++];
            ++fraction;
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0) return ParseResult::invalid;
    int64_t exponent = 0;
    if (at < text.size() && (text[at] == 'E' || text[at] == 'e')) {
        ++at;
        bool negativeExponent = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            negativeExponent = text[at++] == '-';
        size_t exponentDigits = 0;
        while (at < text.size() && isDigit(text[at])) {
            if (exponent < 100000000) exponent = exponent * 10 + (text[at] - '0');
            ++at;
            ++exponentDigits;
        }
        if (exponentDigits == 0) return ParseResult::invalid;
        if (negativeExponent) exponent = -exponent;
    }
    if (at != text.size()) return ParseResult::invalid;

    stripLeadingZeros(&digits);
    DecimalNumber result;
    if (digits.empty()) {
        *out = result;
        return ParseResult::ok;
    }
    int64_t scale = fraction - exponent;
    if (static_cast<int64_t>(digits.size()) - scale > maxIntegerDigits)
        return ParseResult::tooLarge;
    if (scale < 0) {
        digits.append(static_cast<size_t>(-scale), '0');
        scale = 0;
    }
    result.negative = negative;
    result.digits = std::move(digits);
    if (scale > maxKeptScale) {
        // Below half a unit of the last kept digit: zero at every scale kept.
        if (scale - static_cast<int64_t>(result.digits.size()) > maxKeptScale) {
            *out = DecimalNumber();
            return ParseResult::ok;
        }
        result.fractionDigits = static_cast<int>(scale);
        result = result.rescaled(static_cast<int>(maxKeptScale));
    } else {
        result.fractionDigits = static_cast<int>(scale);
    }
    *out = result;
    return ParseResult::ok;
}

DecimalNumber DecimalNumber::fromInteger(int64_t value) {
    DecimalNumber result;
    result.negative = value < 0;
    uint64_t magnitude =
        value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    result.digits = magnitude == 0 ? std::string() : std::to_string(magnitude);
    return result;
}

DecimalNumber DecimalNumber::fromUnscaled(bool negative, UnsignedInt128 magnitude, int scale) {
    DecimalNumber result;
    std::string reversed;
    while (magnitude != 0) {
        reversed += static_cast<char>('0' + static_cast<int>(magnitude % 10));
        magnitude /= 10;
    }
    result.digits.assign(reversed.rbegin(), reversed.rend());
    result.negative = negative && !result.digits.empty();
    result.fractionDigits = scale;
    return result;
}

bool DecimalNumber::isIntegral() const {
    const size_t n = digits.size();
    const size_t fraction = std::min(n, static_cast<size_t>(fractionDigits));
    for (size_t i = n - fraction; i < n; ++i)
        if (digits[i] != '0') return false;
    return true;
}

int DecimalNumber::integerDigits() const {
    const int n = static_cast<int>(digits.size());
    return n > fractionDigits ? n - fractionDigits : 0;
}

DecimalNumber DecimalNumber::rescaled(int newScale) const {
    DecimalNumber result = *this;
    if (newScale >= fractionDigits) {
        if (!result.digits.empty())
            result.digits.append(static_cast<size_t>(newScale - fractionDigits), '0');
        result.fractionDigits = newScale;
        return result;
    }
    const size_t drop = static_cast<size_t>(fractionDigits - newScale);
    result.fractionDigits = newScale;
    if (drop > digits.size()) {
        result.digits.clear();
        result.negative = false;
        return result;
    }
    const bool roundUp = digits[digits.size() - drop] >= '5';
    result.digits.erase(digits.size() - drop);
    if (roundUp) {
        size_t i = result.digits.size();
        while (i > 0 && result.digits[i - 1] == '9') result.digits[--i] = '0';
        if (i == 0)
            result.digits.insert(result.digits.begin(), '1');
        else
            ++result.digits[i - 1];
    }
    stripLeadingZeros(&result.digits);
    if (result.digits.empty()) result.negative = false;
    return result;
}

std::string DecimalNumber::toText() const {
    std::string padded = digits;
    const size_t scale = static_cast<size_t>(fractionDigits);
    if (padded.size() < scale + 1) padded.insert(0, scale + 1 - padded.size(), '0');
    std::string text = negative && !digits.empty() ? "-" : "";
    text += padded.substr(0, padded.size() - scale);
    if (scale > 0) text += "." + padded.substr(padded.size() - scale);
    return text;
}

bool DecimalNumber::toInt64(int64_t* out) const {
    if (!isIntegral()) return false;
    const int whole = integerDigits();
    if (whole > 19) return false;
    uint64_t magnitude = 0;
    for (int i = 0; i < whole; ++i) {
        const uint64_t d = static_cast<uint64_t>(digits[static_cast<size_t>(i)] - '0');
        if (magnitude > (std::numeric_limits<uint64_t>::max() - d) / 10) return false;
        magnitude = magnitude * 10 + d;
    }
    const uint64_t limit = negative ? static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1
                                    : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (magnitude > limit) return false;
    *out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

double DecimalNumber::toDouble() const {
    if (digits.empty()) return 0.0;
    // No decimal point in the text: strtod's locale cannot matter.
    const std::string text = (negative ? "-" : "") + digits + "E-" + std::to_string(fractionDigits);
    return std::strtod(text.c_str(), nullptr);
}

}  // namespace fastloadsim
