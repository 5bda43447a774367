#pragma once
// The host's missing-value markers for its two numeric cell kinds. A
// floating-point cell is 8 bytes of little-endian binary64, an integer cell 4
// bytes of little-endian unsigned 32-bit; text cells are read by readTextCell.
#include <cstdint>

// All 64 bits set: a NaN pattern that no computation produces.
constexpr uint64_t floatMissingBits = 0xFFFFFFFFFFFFFFFFull;
constexpr uint32_t intMissing = 0xFFFFFFFFu;
