#pragma once
// Reads a decimal number from UTF-16 text: the FLOAT fields of text columns.
//
// Lenient about what follows a number ("12abc" is 12), strict about how one
// begins. Knows the words nan, inf and null, takes the soft hyphen (U+00AD)
// for a minus sign, accumulates at most seventeen fraction digits and scales
// once by a table of powers of ten.
//
// A pure function: no allocation, no logging, safe on any thread.
#include <cstdint>

// Entry k is 10^k rounded to the nearest double, k from 0 to 308.
extern const double powersOfTen[309];

// Fixed results, as binary64 bit patterns.
constexpr uint64_t parseEmptyBits = 0x41EFFFFFFFC00000ull;     // 4294967294.0, ok false
constexpr uint64_t parseFailureBits = 0x41EFFFFFFFE00000ull;   // 4294967295.0, ok false
constexpr uint64_t parseNanBits = 0xFFF8000000000000ull;       // the word nan
constexpr uint64_t parseOverflowBits = 0x7FEFFFFFFFFFFFFFull;  // largest finite double
// The word null gives the host's missing floating-point value, floatMissingBits
// (encoding/host_cells.h), with ok true.

// Reads the n code units from `text` (n >= 0; a negative n counts as 0). No
// terminator is needed and no unit at or beyond n is read. The units are
// loaded byte by byte as little-endian pairs, so `text` may point straight
// into a host cell at an odd address. Writes 1 to *ok when a number or one of
// the three words was read, 0 otherwise; the result is only meaningful with
// *ok set, except that it tells the failures apart: 4294967294.0 for no text
// or only white space, a zero for a bare point (with or without a sign),
// 4294967295.0 for anything else.
//
// Exponent digits count in full (1e1234 overflows like 1e309), a value too
// small for a double is a zero with the value's sign, and so is a zero
// mantissa with any exponent.
double parseDecimalText(const char16_t* text, char* ok, int32_t n);
