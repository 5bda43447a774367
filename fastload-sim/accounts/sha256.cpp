#include "fastload-sim/accounts/sha256.h"

#include <cstring>

#include "fastload-sim/secure_memory.h"

namespace fastloadsim {

namespace {

uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void compressPortable(Sha256State* state, const uint32_t words[16]) {
    uint32_t w[64];
    std::memcpy(w, words, 16 * sizeof(uint32_t));
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state->h[0], b = state->h[1], c = state->h[2], d = state->h[3];
    uint32_t e = state->h[4], f = state->h[5], g = state->h[6], h = state->h[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) +
                            sha256RoundConstants[i] + w[i];
        const uint32_t t2 =
            (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state->h[0] += a;
    state->h[1] += b;
    state->h[2] += c;
    state->h[3] += d;
    state->h[4] += e;
    state->h[5] += f;
    state->h[6] += g;
    state->h[7] += h;
    // The schedule holds the block (a password's pad) in its first words.
    secureWipe(w, sizeof w);
}

void hmacChainPortable(const Sha256State& inner, const Sha256State& outer, Sha256State* u,
                       Sha256State* sum, int count) {
    // A 32-byte digest after a 64-byte pad block: the padding of 96 bytes.
    uint32_t words[16] = {};
    words[8] = 0x80000000u;
    words[15] = (64 + 32) * 8;
    for (int i = 0; i < count; ++i) {
        std::memcpy(words, u->h, sizeof u->h);
        Sha256State s = inner;
        compressPortable(&s, words);
        std::memcpy(words, s.h, sizeof s.h);
        *u = outer;
        compressPortable(u, words);
        for (int w = 0; w < 8; ++w) sum->h[w] ^= u->h[w];
    }
    secureWipe(words, sizeof words);
}

const Sha256Backend& chosenBackend() {
    static const Sha256Backend chosen = [] {
        const Sha256Backend cpu = sha256CpuBackend();
        return cpu.compress != nullptr ? cpu : sha256PortableBackend();
    }();
    return chosen;
}

}  // namespace

Sha256State sha256Initial() {
    return {{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab,
             0x5be0cd19}};
}

Sha256Backend sha256PortableBackend() { return {&compressPortable, &hmacChainPortable}; }

void sha256Compress(Sha256State* state, const uint32_t words[16]) {
    chosenBackend().compress(state, words);
}

void sha256HmacChain(const Sha256State& inner, const Sha256State& outer, Sha256State* u,
                     Sha256State* sum, int count) {
    chosenBackend().hmacChain(inner, outer, u, sum, count);
}

void sha256Finish(Sha256State* state, uint64_t prefixBlocks, const uint8_t* data, size_t length) {
    uint32_t words[16];
    uint8_t block[64];
    auto compressBlock = [&] {
        for (int i = 0; i < 16; ++i)
            words[i] = static_cast<uint32_t>(block[4 * i]) << 24 |
                       static_cast<uint32_t>(block[4 * i + 1]) << 16 |
                       static_cast<uint32_t>(block[4 * i + 2]) << 8 | block[4 * i + 3];
        sha256Compress(state, words);
    };
    size_t at = 0;
    for (; length - at >= 64; at += 64) {
        std::memcpy(block, data + at, 64);
        compressBlock();
    }
    const size_t rest = length - at;
    std::memset(block, 0, sizeof block);
    if (rest > 0) std::memcpy(block, data + at, rest);
    block[rest] = 0x80;
    if (rest >= 56) {
        compressBlock();
        std::memset(block, 0, sizeof block);
    }
    const uint64_t bits = (prefixBlocks * 64 + length) * 8;
    for (int i = 0; i < 8; ++i) block[56 + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    compressBlock();
    secureWipe(block, sizeof block);
    secureWipe(words, sizeof words);
}

}  // namespace fastloadsim
