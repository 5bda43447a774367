#pragma once
// Text cells into CHAR fields: the UTF-8 conversion and the blank fill that
// encodeCharFromText does, inline, so that the record writer can take a CHAR
// field's accepting path in place of the call (writer/field_steps.h), with
// the very same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bytes/little_endian.h"
#include "encoding/text_cell.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace textchar {

// Blanks from p for n bytes, never beyond p + n: the short tail of a CHAR
// field in two to four overlapping stores, which cost less than a call of
// memset; no loop either, as a compiler turns a loop of stores back into that
// call. Long tails (a wide CHAR) are memset's.
inline void fillBlanks(uint8_t* p, size_t n) {
    static constexpr uint8_t blanks[32] = {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
                                           0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
                                           0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
                                           0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20};
    if (n > 64) {
        std::memset(p, 0x20, n);
    } else if (n >= 32) {
        std::memcpy(p, blanks, 32);
        std::memcpy(p + n - 32, blanks, 32);
    } else if (n >= 16) {
        std::memcpy(p, blanks, 16);
        std::memcpy(p + n - 16, blanks, 16);
    } else if (n >= 8) {
        std::memcpy(p, blanks, 8);
        std::memcpy(p + n - 8, blanks, 8);
    } else if (n >= 4) {
        std::memcpy(p, blanks, 4);
        std::memcpy(p + n - 4, blanks, 4);
    } else if (n > 0) {
        p[0] = 0x20;
        p[n / 2] = 0x20;
        p[n - 1] = 0x20;
    }
}

// Copies the leading run of ASCII units, as many as fit before `end`, one
// byte each; returns how many it copied. Sixteen units at a time where the
// processor has SSE2 (every x86-64 has), eight bytes per store elsewhere.
//
// A block of sixteen with a non-ASCII unit inside still gives the ASCII units
// before it: all sixteen bytes are stored (they fit before `end`) and the
// cursor moves past the ASCII ones only; the bytes behind it are written over
// by what follows, the text or the field's blanks. A run's last eight to
// fifteen units are two blocks of eight that overlap, so a text of ordinary
// length ends without going unit by unit.
inline int32_t copyAsciiRun(const unsigned char* units, int32_t count, uint8_t*& out,
                            uint8_t* const end) {
    int32_t k = 0;
#if defined(__SSE2__)
    const __m128i nonAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    while (count - k >= 16 && end - out >= 16) {
        const auto* from = reinterpret_cast<const __m128i*>(units + 2 * static_cast<size_t>(k));
        const __m128i low = _mm_loadu_si128(from);
        const __m128i high = _mm_loadu_si128(from + 1);
        // Saturating the packed bytes keeps every unit below 0x80 as it is.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(low, high));
        // One bit per unit, set for an ASCII one.
        const __m128i asciiLow = _mm_cmpeq_epi16(_mm_and_si128(low, nonAscii), zero);
        const __m128i asciiHigh = _mm_cmpeq_epi16(_mm_and_si128(high, nonAscii), zero);
        const auto ascii =
            static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(asciiLow, asciiHigh)));
        if (ascii != 0xFFFFu) {
            const auto run = static_cast<int32_t>(__builtin_ctz(~ascii));
            out += run;
            return k + run;
        }
        out += 16;
        k += 16;
    }
    const int32_t left = count - k;
    if (left >= 8 && left < 16 && end - out >= left) {
        const unsigned char* from = units + 2 * static_cast<size_t>(k);
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i last = _mm_loadu_si128(
            reinterpret_cast<const __m128i*>(from + 2 * static_cast<size_t>(left - 8)));
        const __m128i above = _mm_and_si128(_mm_or_si128(first, last), nonAscii);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(above, zero)) == 0xFFFF) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(first, zero));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + left - 8),
                             _mm_packus_epi16(last, zero));
            out += left;
            return count;
        }
    }
    if (count - k >= 8 && end - out >= 8) {
        const __m128i eight =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + 2 * static_cast<size_t>(k)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(eight, nonAscii), zero)) == 0xFFFF) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(eight, zero));
            out += 8;
            k += 8;
        }
    }
#endif
    while (count - k >= 4 && end - out >= 4) {
        const uint64_t four = le::loadU64(units + 2 * static_cast<size_t>(k));
        if ((four & 0xFF80FF80FF80FF80ull) != 0) break;
        // The low byte of each unit, gathered into four bytes in order.
        const uint64_t pairs = (four | (four >> 8)) & 0x0000FFFF0000FFFFull;
        const auto bytes = static_cast<uint32_t>(pairs | (pairs >> 16));
        le::storeU32(out, bytes);
        out += 4;
        k += 4;
    }
    return k;
}

// Converts the text to UTF-8 from `out` on, stopping before the first code
// point whose bytes would not fit before `end`: a cut never leaves half a
// sequence in the field. Returns the position after the last byte written and
// tells through *complete whether the whole text went in.
inline uint8_t* writeUtf8(const TextCell& text, uint8_t* out, uint8_t* const end, bool* complete) {
    // Locals, not the struct: every byte stored may alias it as far as the
    // compiler knows, and would force a reload per unit.
    const unsigned char* const units = text.units;
    const int32_t count = text.unitCount;
    *complete = false;
    int32_t k = 0;
    for (;;) {
        // Runs of ASCII: the common case by far.
        k += copyAsciiRun(units + 2 * static_cast<size_t>(k), count - k, out, end);
        if (k >= count) break;
        uint32_t cp = le::loadU16(units + 2 * static_cast<size_t>(k));
        ++k;
        if (cp < 0x80) {
            if (out == end) return out;
            *out++ = static_cast<uint8_t>(cp);
            continue;
        }
        // Only a high surrogate followed by a low one makes a pair; any other
        // surrogate is written as a code point of its own.
        if (cp >= 0xD800 && cp <= 0xDBFF && k < count) {
            const uint32_t low = le::loadU16(units + 2 * static_cast<size_t>(k));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++k;
            }
        }
        if (cp < 0x800) {
            if (end - out < 2) return out;
            out[0] = static_cast<uint8_t>(0xC0 | (cp >> 6));
            out[1] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
            out += 2;
        } else if (cp < 0x10000) {
            if (end - out < 3) return out;
            out[0] = static_cast<uint8_t>(0xE0 | (cp >> 12));
            out[1] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
            out[2] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
            out += 3;
        } else {
            if (end - out < 4) return out;
            out[0] = static_cast<uint8_t>(0xF0 | (cp >> 18));
            out[1] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
            out[2] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
            out[3] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
            out += 4;
        }
    }
    *complete = true;
    return out;
}

// The field of `width` bytes at `field` from a present text cell: true when
// the text went in whole or, with castChar, cut after its last whole code
// point that fits, and the rest is blanks; false (the field's bytes then
// undefined) when it does not fit and castChar is 0.
inline bool writeCharField(const TextCell& text, uint8_t* field, int32_t width, int32_t castChar) {
    uint8_t* const fieldEnd = field + width;
    bool complete = false;
    uint8_t* const out = writeUtf8(text, field, fieldEnd, &complete);
    if (!complete && castChar == 0) return false;
    fillBlanks(out, static_cast<size_t>(fieldEnd - out));
    return true;
}

#if defined(__SSE2__)
// The eight units at `from`, one byte each, at `out`; false when one of them
// is not a number character (encoding/number_characters.h): the codes 0x00
// to 0x0C, blank, comma, period and the digits.
inline bool copyEightNumberUnits(const unsigned char* from, uint8_t* out) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    // Below 0x80 first: the signed comparisons below then see small values.
    const __m128i ascii = _mm_cmpeq_epi16(
        _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80))), _mm_setzero_si128());
    const __m128i control = _mm_cmplt_epi16(units, _mm_set1_epi16(0x0D));
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi16(units, _mm_set1_epi16(0x2F)),
                                        _mm_cmplt_epi16(units, _mm_set1_epi16(0x3A)));
    const __m128i marks = _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16(0x20)),
                                       _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16(0x2C)),
                                                    _mm_cmpeq_epi16(units, _mm_set1_epi16(0x2E))));
    const __m128i valid = _mm_and_si128(ascii, _mm_or_si128(control, _mm_or_si128(digit, marks)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(units, units));
    return _mm_movemask_epi8(valid) == 0xFFFF;
}
#endif

// A numeric CHAR field's text, `count` units that fit the field, one byte
// each from `field` on; false when a unit is not a number character (the
// bytes written are then undefined). `isNumberCharacter` is the table's test.
template <typename IsNumberCharacter>
inline bool copyNumberText(const unsigned char* units, int32_t count, uint8_t* field,
                           IsNumberCharacter isNumberCharacter) {
    int32_t k = 0;
#if defined(__SSE2__)
    if (count >= 8) {
        // Blocks of eight, the last one overlapping the one before it.
        for (; count - k > 8; k += 8)
            if (!copyEightNumberUnits(units + 2 * static_cast<size_t>(k), field + k)) return false;
        return copyEightNumberUnits(units + 2 * static_cast<size_t>(count - 8), field + count - 8);
    }
#endif
    for (; k < count; ++k) {
        const auto unit = static_cast<char16_t>(le::loadU16(units + 2 * static_cast<size_t>(k)));
        field[k] = static_cast<uint8_t>(unit);
        if (unit >= 0x80 || !isNumberCharacter(unit)) return false;
    }
    return true;
}

}  // namespace textchar
