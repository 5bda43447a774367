#pragma once
// SHA-256 (FIPS 180-4) as PBKDF2 needs it: the compression function on one
// 64-byte block given as sixteen big-endian words, and a plain hash of a
// byte string. The compression runs on the CPU's SHA instructions where it
// has them (chosen once, at first use), otherwise in portable code; both
// give the same result.
#include <cstddef>
#include <cstdint>

namespace fastloadsim {

// The round constants, shared by both compressions.
inline constexpr uint32_t sha256RoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

struct Sha256State {
    uint32_t h[8];
};

// The initial hash value.
Sha256State sha256Initial();

// One block: `words` are the block's sixteen 32-bit big-endian words.
void sha256Compress(Sha256State* state, const uint32_t words[16]);

// PBKDF2-HMAC-SHA256's inner loop, `count` times: *u = HMAC(*u) from the
// HMAC's inner and outer pad states, then *sum ^= *u.
void sha256HmacChain(const Sha256State& inner, const Sha256State& outer, Sha256State* u,
                     Sha256State* sum, int count);

// The two implementations, for tests that compare them: the portable one,
// and the one on the CPU's SHA instructions (empty when the CPU or the build
// has none).
struct Sha256Backend {
    void (*compress)(Sha256State*, const uint32_t*) = nullptr;
    void (*hmacChain)(const Sha256State&, const Sha256State&, Sha256State*, Sha256State*,
                      int) = nullptr;
};
Sha256Backend sha256PortableBackend();
Sha256Backend sha256CpuBackend();

// Hashes `length` bytes after `prefixBlocks` whole blocks already compressed
// into *state (0 for a plain hash): pads as SHA-256 does, counting the prefix.
void sha256Finish(Sha256State* state, uint64_t prefixBlocks, const uint8_t* data, size_t length);

}  // namespace fastloadsim
