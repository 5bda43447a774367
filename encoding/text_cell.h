#pragma once
// Reads the length prefix of a host text cell.
//
// The prefix holds a length value V in 7-bit groups, lowest group first, one
// group per byte. The high bit marks the LAST byte of the prefix (the reverse
// of the usual continuation bit), and a fourth byte ends the prefix whatever
// its high bit says. V = 0 is a missing cell; otherwise V - 1 UTF-16LE code
// units follow without terminator, so V = 1 is the empty text.
#include <cstddef>
#include <cstdint>

#include "encoding/little_endian.h"

struct TextCell {
    bool missing;
    // V - 1 for a present cell, 0 for a missing one; at most 2^28 - 2.
    int32_t unitCount;
    // First code unit, little-endian, at any alignment (right after the
    // prefix). Read the units with textUnit, never through a char16_t lvalue.
    const unsigned char* units;
};

// `cell` points at the first prefix byte; up to four bytes are read.
TextCell readTextCell(const char* cell);

// Code unit k of a text cell, 0 <= k < unitCount.
inline char16_t textUnit(const TextCell& text, int32_t k) {
    return static_cast<char16_t>(le::loadU16(text.units + 2 * static_cast<size_t>(k)));
}
