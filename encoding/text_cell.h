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

// `cell` points at the first prefix byte; up to four bytes are read. Inline:
// every text field of every record starts here.
inline TextCell readTextCell(const char* cell) {
    const auto* b = reinterpret_cast<const unsigned char*>(cell);
    uint32_t value = b[0] & 0x7Fu;
    int32_t prefixLength = 1;
    if (b[0] < 0x80) {
        value |= (b[1] & 0x7Fu) << 7;
        prefixLength = 2;
        if (b[1] < 0x80) {
            value |= (b[2] & 0x7Fu) << 14;
            prefixLength = 3;
            if (b[2] < 0x80) {
                // The fourth byte's high bit counts as set without being
                // tested, so V stays within 28 bits.
                value |= (b[3] & 0x7Fu) << 21;
                prefixLength = 4;
            }
        }
    }
    TextCell text;
    text.missing = value == 0;
    text.unitCount = value == 0 ? 0 : static_cast<int32_t>(value - 1);
    text.units = b + prefixLength;
    return text;
}

// Code unit k of a text cell, 0 <= k < unitCount.
inline char16_t textUnit(const TextCell& text, int32_t k) {
    return static_cast<char16_t>(le::loadU16(text.units + 2 * static_cast<size_t>(k)));
}
