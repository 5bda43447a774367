#include "encoding/text_cell.h"

TextCell readTextCell(const char* cell) {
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
