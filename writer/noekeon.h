#pragma once
// Noekeon, the 128-bit block cipher, in its direct-key mode (16 rounds): the
// cipher key is the working key. A block is four big-endian 32-bit words; the
// key is given as its four words k0..k3 in that same order.
//
// Free of Qt on purpose: it also builds where Qt is not available. Plain
// functions without state, so any thread may call them.
#include <cstdint>

namespace noekeon {

constexpr int blockSize = 16;

struct Key {
    uint32_t k[4];
};

// `in` and `out` are 16 bytes each; they may be the same buffer.
void encipherBlock(const Key& key, const uint8_t* in, uint8_t* out);
void decipherBlock(const Key& key, const uint8_t* in, uint8_t* out);

}  // namespace noekeon
