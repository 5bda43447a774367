#pragma once
// A host text cell as the encoders read it: missing or not, how many UTF-16
// code units, and where they start (the prefix: bytes/text_cell_prefix.h).
#include <cstddef>
#include <cstdint>

#include "bytes/little_endian.h"
#include "bytes/text_cell_prefix.h"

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
    uint32_t value = 0;
    const int prefixLength = decodeTextCellPrefix(b, &value);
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
