#pragma once
// The length prefix of a host text cell: the one encoder and the one decoder,
// shared by the host's rows, the console's CSV reader and the encoders. Plain
// C++ and inline, so that builds without Qt share it and the encoders' hot
// path pays no call.
//
// The prefix holds a length value V in 7-bit groups, lowest group first, one
// group per byte. The high bit (0x80) marks the LAST byte of the prefix (the
// reverse of the usual continuation bit), and a fourth byte ends the prefix
// whatever its high bit says. V = 0 is a missing cell; otherwise V - 1
// UTF-16LE code units follow without terminator, so V = 1 is the empty text.
#include <cstdint>

// The largest V that four prefix bytes hold.
constexpr uint32_t maxTextCellLengthValue = (1u << 28) - 1;
// The longest text a cell can hold, in UTF-16 code units.
constexpr uint32_t maxTextCellUnits = maxTextCellLengthValue - 1;

// Writes 1 to 4 bytes for V into out and returns how many; writes nothing and
// returns 0 when V > maxTextCellLengthValue.
inline int encodeTextCellPrefix(uint32_t lengthValue, unsigned char* out) {
    if (lengthValue > maxTextCellLengthValue) return 0;
    int count = 0;
    uint32_t rest = lengthValue;
    while (rest >= 0x80) {
        out[count++] = static_cast<unsigned char>(rest & 0x7F);
        rest >>= 7;
    }
    out[count++] = static_cast<unsigned char>(0x80 | rest);
    return count;
}

// Reads the prefix at `cell` (up to four bytes): stores V and returns the
// prefix length (1 to 4).
inline int decodeTextCellPrefix(const unsigned char* cell, uint32_t* lengthValue) {
    uint32_t value = cell[0] & 0x7Fu;
    int prefixLength = 1;
    if (cell[0] < 0x80) {
        value |= (cell[1] & 0x7Fu) << 7;
        prefixLength = 2;
        if (cell[1] < 0x80) {
            value |= (cell[2] & 0x7Fu) << 14;
            prefixLength = 3;
            if (cell[2] < 0x80) {
                // The fourth byte's high bit counts as set without being
                // tested, so a prefix never runs past four bytes and V stays
                // within 28 bits.
                value |= (cell[3] & 0x7Fu) << 21;
                prefixLength = 4;
            }
        }
    }
    *lengthValue = value;
    return prefixLength;
}
