#include "writer/noekeon.h"

namespace noekeon {
namespace {

constexpr int roundCount = 16;

struct State {
    uint32_t a[4];
};

inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

inline uint32_t loadBigEndian(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void storeBigEndian(uint32_t v, uint8_t* p) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

void applyTheta(const uint32_t k[4], uint32_t a[4]) {
    uint32_t t = a[0] ^ a[2];
    t ^= rotl(t, 8) ^ rotr(t, 8);
    a[1] ^= t;
    a[3] ^= t;
    for (int i = 0; i < 4; ++i) a[i] ^= k[i];
    t = a[1] ^ a[3];
    t ^= rotl(t, 8) ^ rotr(t, 8);
    a[0] ^= t;
    a[2] ^= t;
}

void applyPi1(uint32_t a[4]) {
    a[1] = rotl(a[1], 1);
    a[2] = rotl(a[2], 5);
    a[3] = rotl(a[3], 2);
}

void applyPi2(uint32_t a[4]) {
    a[1] = rotr(a[1], 1);
    a[2] = rotr(a[2], 5);
    a[3] = rotr(a[3], 2);
}

void applyGamma(uint32_t a[4]) {
    a[1] ^= ~a[3] & ~a[2];
    a[0] ^= a[2] & a[1];
    const uint32_t t = a[3];
    a[3] = a[0];
    a[0] = t;
    a[2] ^= a[0] ^ a[1] ^ a[3];
    a[1] ^= ~a[3] & ~a[2];
    a[0] ^= a[2] & a[1];
}

void applyRound(const uint32_t k[4], uint32_t a[4], uint32_t constant1, uint32_t constant2) {
    a[0] ^= constant1;
    applyTheta(k, a);
    a[0] ^= constant2;
    applyPi1(a);
    applyGamma(a);
    applyPi2(a);
}

// Round constants run as a linear feedback register over GF(2^8): doubling
// forwards, halving backwards, so both directions are derived, not tabled.
inline uint32_t nextConstant(uint32_t c) { return ((c << 1) ^ ((c & 0x80) ? 0x1B : 0)) & 0xFF; }
inline uint32_t previousConstant(uint32_t c) { return (c & 1) ? ((c >> 1) ^ 0x8D) : (c >> 1); }

constexpr uint32_t firstConstant = 0x80;
constexpr uint32_t lastConstant = 0xD4;

void load(const uint8_t* in, uint32_t a[4]) {
    for (int i = 0; i < 4; ++i) a[i] = loadBigEndian(in + 4 * i);
}

void store(const uint32_t a[4], uint8_t* out) {
    for (int i = 0; i < 4; ++i) storeBigEndian(a[i], out + 4 * i);
}

}  // namespace

void encipherBlock(const Key& key, const uint8_t* in, uint8_t* out) {
    uint32_t a[4];
    load(in, a);
    uint32_t c = firstConstant;
    for (int r = 0; r < roundCount; ++r) {
        applyRound(key.k, a, c, 0);
        c = nextConstant(c);
    }
    a[0] ^= c;
    applyTheta(key.k, a);
    store(a, out);
}

void decipherBlock(const Key& key, const uint8_t* in, uint8_t* out) {
    // Decryption runs the rounds with Theta of the key under the null key.
    static const uint32_t nullKey[4] = {0, 0, 0, 0};
    uint32_t k[4] = {key.k[0], key.k[1], key.k[2], key.k[3]};
    applyTheta(nullKey, k);

    uint32_t a[4];
    load(in, a);
    uint32_t c = lastConstant;
    for (int r = 0; r < roundCount; ++r) {
        applyRound(k, a, 0, c);
        c = previousConstant(c);
    }
    applyTheta(k, a);
    a[0] ^= c;
    store(a, out);
}

}  // namespace noekeon
