#include "host/text_cell_prefix.h"

int encodeTextCellPrefix(uint32_t lengthValue, unsigned char* out) {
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

int decodeTextCellPrefix(const unsigned char* cell, uint32_t* lengthValue) {
    // The fourth byte's high bit is taken as set without looking, so a prefix
    // never runs past four bytes.
    uint32_t value = 0;
    for (int i = 0; i < 3; ++i) {
        if (cell[i] & 0x80) {
            value |= static_cast<uint32_t>(cell[i] & 0x7F) << (7 * i);
            *lengthValue = value;
            return i + 1;
        }
        value |= static_cast<uint32_t>(cell[i]) << (7 * i);
    }
    value |= static_cast<uint32_t>(cell[3] & 0x7F) << 21;
    *lengthValue = value;
    return 4;
}
