#pragma once
// The length prefix of a host text cell, kept free of Qt so that builds
// without Qt can share it.
//
// The prefix holds a length value V in 7-bit groups, lowest group first, one
// group per byte; the high bit (0x80) marks the LAST byte and is clear in the
// ones before it. V = 0 is a missing cell, otherwise V - 1 UTF-16LE code units
// follow the prefix.
#include <cstdint>

#include "host/core_export.h"

// The largest V that four prefix bytes hold.
constexpr uint32_t maxTextCellLengthValue = (1u << 28) - 1;
// The longest text a cell can hold, in UTF-16 code units.
constexpr uint32_t maxTextCellUnits = maxTextCellLengthValue - 1;

// Writes 1 to 4 bytes for V into out and returns how many; writes nothing and
// returns 0 when V > maxTextCellLengthValue.
BREVANTO_CORE_EXPORT int encodeTextCellPrefix(uint32_t lengthValue, unsigned char* out);
// Reads the prefix at `cell`: stores V and returns the prefix length (1 to 4).
BREVANTO_CORE_EXPORT int decodeTextCellPrefix(const unsigned char* cell, uint32_t* lengthValue);
