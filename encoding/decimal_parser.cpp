#include "encoding/decimal_parser.h"

#include <cmath>
#include <cstddef>

#include "bytes/little_endian.h"
#include "encoding/host_cells.h"

// Written as literals so that each entry is the correctly rounded 10^k; a
// product of smaller powers would drift beyond 10^22.
const double powersOfTen[309] = {
    1e0,   1e1,   1e2,   1e3,   1e4,   1e5,   1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12,
    1e13,  1e14,  1e15,  1e16,  1e17,  1e18,  1e19,  1e20,  1e21,  1e22,  1e23,  1e24,  1e25,
    1e26,  1e27,  1e28,  1e29,  1e30,  1e31,  1e32,  1e33,  1e34,  1e35,  1e36,  1e37,  1e38,
    1e39,  1e40,  1e41,  1e42,  1e43,  1e44,  1e45,  1e46,  1e47,  1e48,  1e49,  1e50,  1e51,
    1e52,  1e53,  1e54,  1e55,  1e56,  1e57,  1e58,  1e59,  1e60,  1e61,  1e62,  1e63,  1e64,
    1e65,  1e66,  1e67,  1e68,  1e69,  1e70,  1e71,  1e72,  1e73,  1e74,  1e75,  1e76,  1e77,
    1e78,  1e79,  1e80,  1e81,  1e82,  1e83,  1e84,  1e85,  1e86,  1e87,  1e88,  1e89,  1e90,
    1e91,  1e92,  1e93,  1e94,  1e95,  1e96,  1e97,  1e98,  1e99,  1e100, 1e101, 1e102, 1e103,
    1e104, 1e105, 1e106, 1e107, 1e108, 1e109, 1e110, 1e111, 1e112, 1e113, 1e114, 1e115, 1e116,
    1e117, 1e118, 1e119, 1e120, 1e121, 1e122, 1e123, 1e124, 1e125, 1e126, 1e127, 1e128, 1e129,
    1e130, 1e131, 1e132, 1e133, 1e134, 1e135, 1e136, 1e137, 1e138, 1e139, 1e140, 1e141, 1e142,
    1e143, 1e144, 1e145, 1e146, 1e147, 1e148, 1e149, 1e150, 1e151, 1e152, 1e153, 1e154, 1e155,
    1e156, 1e157, 1e158, 1e159, 1e160, 1e161, 1e162, 1e163, 1e164, 1e165, 1e166, 1e167, 1e168,
    1e169, 1e170, 1e171, 1e172, 1e173, 1e174, 1e175, 1e176, 1e177, 1e178, 1e179, 1e180, 1e181,
    1e182, 1e183, 1e184, 1e185, 1e186, 1e187, 1e188, 1e189, 1e190, 1e191, 1e192, 1e193, 1e194,
    1e195, 1e196, 1e197, 1e198, 1e199, 1e200, 1e201, 1e202, 1e203, 1e204, 1e205, 1e206, 1e207,
    1e208, 1e209, 1e210, 1e211, 1e212, 1e213, 1e214, 1e215, 1e216, 1e217, 1e218, 1e219, 1e220,
    1e221, 1e222, 1e223, 1e224, 1e225, 1e226, 1e227, 1e228, 1e229, 1e230, 1e231, 1e232, 1e233,
    1e234, 1e235, 1e236, 1e237, 1e238, 1e239, 1e240, 1e241, 1e242, 1e243, 1e244, 1e245, 1e246,
    1e247, 1e248, 1e249, 1e250, 1e251, 1e252, 1e253, 1e254, 1e255, 1e256, 1e257, 1e258, 1e259,
    1e260, 1e261, 1e262, 1e263, 1e264, 1e265, 1e266, 1e267, 1e268, 1e269, 1e270, 1e271, 1e272,
    1e273, 1e274, 1e275, 1e276, 1e277, 1e278, 1e279, 1e280, 1e281, 1e282, 1e283, 1e284, 1e285,
    1e286, 1e287, 1e288, 1e289, 1e290, 1e291, 1e292, 1e293, 1e294, 1e295, 1e296, 1e297, 1e298,
    1e299, 1e300, 1e301, 1e302, 1e303, 1e304, 1e305, 1e306, 1e307, 1e308,
};

namespace {

// Largest exponent that is still counted exactly. The scale is below 2^31, so
// an exponent beyond this one gives the same result as any larger one and the
// count can stop growing instead of overflowing.
constexpr int64_t exponentCap = int64_t{1} << 40;

class UnitReader {
public:
    UnitReader(const char16_t* text, int32_t n)
        : bytes(reinterpret_cast<const unsigned char*>(text)), count(n < 0 ? 0 : n) {}
    char16_t at(int32_t p) const {
        return static_cast<char16_t>(le::loadU16(bytes + 2 * static_cast<size_t>(p)));
    }
    int32_t size() const { return count; }

private:
    const unsigned char* bytes;
    int32_t count;
};

bool isDigit(char16_t ch) { return ch >= u'0' && ch <= u'9'; }
bool isLetter(char16_t ch) { return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z'); }
bool isWhiteSpace(char16_t ch) { return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n'; }
// Only an ASCII letter can match a lower-case ASCII letter under | 0x20.
bool sameLetter(char16_t ch, char lower) { return (ch | 0x20) == lower; }
double digitValue(char16_t ch) { return static_cast<double>(ch - u'0'); }

// The word at p, ignoring case, not followed directly by another letter.
bool isWordAt(const UnitReader& in, int32_t p, const char* word, int32_t length) {
    if (in.size() - p < length) return false;
    for (int32_t k = 0; k < length; ++k) {
        if (!sameLetter(in.at(p + k), word[k])) return false;
    }
    return p + length == in.size() || !isLetter(in.at(p + length));
}

// acc × sign / 10^s, in two divisions when 10^s is beyond the table.
double scaleDown(double signedAcc, int64_t s) {
    if (s <= 308) return signedAcc / powersOfTen[s];
    if (s <= 324) return signedAcc / powersOfTen[s - 308] / 1e308;
    // Below the smallest subnormal: a zero that keeps the value's sign (even
    // for an accumulator that overflowed to infinity).
    return std::copysign(0.0, signedAcc);
}

// The value of a number without exponent, `scale` fraction digits counted.
double scaledValue(double signedAcc, int64_t scale) {
    if (scale <= 308) return signedAcc / powersOfTen[scale];
    if (scale <= 616) return signedAcc / powersOfTen[scale - 308] / 1e308;
    return std::copysign(0.0, signedAcc);
}

}  // namespace

double parseDecimalText(const char16_t* text, char* ok, int32_t n) {
    const UnitReader in(text, n);
    const int32_t end = in.size();
    *ok = 0;

    int32_t p = 0;
    while (p < end && isWhiteSpace(in.at(p))) ++p;
    if (p == end) return le::doubleOf(parseEmptyBits);

    double sign = 1.0;
    if (in.at(p) == u'+') {
        ++p;
    } else if (in.at(p) == u'-' || in.at(p) == 0xAD) {
        sign = -1.0;
        ++p;
    }
    if (p == end) return le::doubleOf(parseFailureBits);

    double acc = 0.0;
    bool valid = false;
    int64_t scale = 0;
    char16_t ch = in.at(p);

    if (isDigit(ch)) {
        valid = true;
        acc = digitValue(ch);
        // No limit on integer digits: a double rounds what it cannot hold.
        for (++p; p < end && isDigit(in.at(p)); ++p) acc = acc * 10.0 + digitValue(in.at(p));
        if (p == end) {
            *ok = 1;
            return acc * sign;
        }
        ch = in.at(p);
        if (ch == u',') {
            // "1,5" must not load as 1: a comma here is a foreign decimal separator.
            return le::doubleOf(parseFailureBits);
        }
    } else if (ch != u'.') {
        if (isWordAt(in, p, "nan", 3)) {
            *ok = 1;
            return le::doubleOf(parseNanBits);
        }
        if (isWordAt(in, p, "inf", 3)) {
            *ok = 1;
            return le::doubleOf(0x7FF0000000000000ull) * sign;
        }
        if (isWordAt(in, p, "null", 4)) {
            *ok = 1;
            return le::doubleOf(floatMissingBits);
        }
        return le::doubleOf(parseFailureBits);
    }

    if (ch == u'.') {
        ++p;
        if (p == end) {
            *ok = valid ? 1 : 0;
            return acc * sign;
        }
        const int32_t fracStart = p;
        if (in.at(p) == u'0' && acc == 0.0) {
            valid = true;
            while (p < end && in.at(p) == u'0') ++p;
            if (p == end) {
                *ok = 1;
                return 0.0;
            }
        }
        if (isDigit(in.at(p))) {
            valid = true;
            // Seventeen digits are all that a double can tell apart; the rest
            // is stepped over without being counted.
            const int32_t limit = end - p > 17 ? p + 17 : end;
            for (; p < limit && isDigit(in.at(p)); ++p) acc = acc * 10.0 + digitValue(in.at(p));
            scale = p - fracStart;
            while (p < end && isDigit(in.at(p))) ++p;
        } else {
            scale = p - fracStart;
        }
        if (!valid) return le::doubleOf(parseFailureBits);
        if (p == end) {
            *ok = 1;
            return scaledValue(acc * sign, scale);
        }
        ch = in.at(p);
    }

    // The number is complete; whatever follows it, other than an exponent, is
    // ignored.
    *ok = 1;
    if (!sameLetter(ch, 'e')) return scaledValue(acc * sign, scale);
    ++p;
    if (p == end) return scaledValue(acc * sign, scale);
    bool negative = false;
    if (in.at(p) == u'-') {
        negative = true;
        ++p;
    } else if (in.at(p) == u'+') {
        ++p;
    }
    while (p < end && in.at(p) == u'0') ++p;
    if (p == end) return scaledValue(acc * sign, scale);

    int64_t e = 0;
    for (; p < end && isDigit(in.at(p)); ++p) {
        if (e < exponentCap) e = e * 10 + (in.at(p) - u'0');
    }

    if (negative) return scaleDown(acc * sign, e + scale);
    const int64_t t = e - scale;
    if (t < 0) return scaleDown(acc * sign, -t);
    if (t <= 308) return acc * sign * powersOfTen[t];
    // Saturate rather than overflow, but a zero stays a zero.
    if (acc == 0.0) return acc * sign;
    return le::doubleOf(parseOverflowBits) * sign;
}
