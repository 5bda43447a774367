// SHA-256 on the x86 SHA extensions. The state lives in two registers in the
// order the round instruction wants (ABEF and CDGH); each round instruction
// does two rounds, and the message schedule is four words a step. PBKDF2's
// chain of HMACs stays in registers from one block to the next.
#include "fastload-sim/accounts/sha256.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>

#define SHA_TARGET __attribute__((target("sha,sse4.1")))

namespace fastloadsim {

namespace {

struct Registers {
    __m128i abef;
    __m128i cdgh;
};

// From the words A..H in order to the round instruction's order.
SHA_TARGET inline Registers toRoundOrder(__m128i abcd, __m128i efgh) {
    const __m128i cdab = _mm_shuffle_epi32(abcd, 0xB1);
    const __m128i hgfe = _mm_shuffle_epi32(efgh, 0x1B);
    return {_mm_alignr_epi8(cdab, hgfe, 8), _mm_blend_epi16(hgfe, cdab, 0xF0)};
}

// And back: the first register holds A..D, the second E..H.
SHA_TARGET inline Registers toWordOrder(Registers r) {
    const __m128i feba = _mm_shuffle_epi32(r.abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(r.cdgh, 0xB1);
    return {_mm_blend_epi16(feba, dchg, 0xF0), _mm_alignr_epi8(dchg, feba, 8)};
}

// One block: 64 rounds and the final addition.
SHA_TARGET inline Registers compressBlock(Registers start, __m128i m0, __m128i m1, __m128i m2,
                                          __m128i m3) {
    __m128i m[4] = {m0, m1, m2, m3};
    __m128i state0 = start.abef;
    __m128i state1 = start.cdgh;
    // Unrolled, the four message registers stay in registers.
#pragma GCC unroll 16
    for (int group = 0; group < 16; ++group) {
        __m128i w;
        if (group < 4) {
            w = m[group];
        } else {
            // W[t..t+3] from W[t-16..], W[t-12..], W[t-8..] and W[t-4..].
            __m128i t = _mm_sha256msg1_epu32(m[group % 4], m[(group + 1) % 4]);
            t = _mm_add_epi32(t, _mm_alignr_epi8(m[(group + 3) % 4], m[(group + 2) % 4], 4));
            w = _mm_sha256msg2_epu32(t, m[(group + 3) % 4]);
            m[group % 4] = w;
        }
        __m128i message = _mm_add_epi32(
            w, _mm_loadu_si128(reinterpret_cast<const __m128i*>(sha256RoundConstants + 4 * group)));
        state1 = _mm_sha256rnds2_epu32(state1, state0, message);
        message = _mm_shuffle_epi32(message, 0x0E);
        state0 = _mm_sha256rnds2_epu32(state0, state1, message);
    }
    return {_mm_add_epi32(state0, start.abef), _mm_add_epi32(state1, start.cdgh)};
}

SHA_TARGET inline __m128i load(const uint32_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

SHA_TARGET inline void store(uint32_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

SHA_TARGET void compressWithShaInstructions(Sha256State* state, const uint32_t* words) {
    const Registers r =
        toWordOrder(compressBlock(toRoundOrder(load(state->h), load(state->h + 4)), load(words),
                                  load(words + 4), load(words + 8), load(words + 12)));
    store(state->h, r.abef);
    store(state->h + 4, r.cdgh);
}

SHA_TARGET void chainWithShaInstructions(const Sha256State& inner, const Sha256State& outer,
                                         Sha256State* u, Sha256State* sum, int count) {
    const Registers innerStart = toRoundOrder(load(inner.h), load(inner.h + 4));
    const Registers outerStart = toRoundOrder(load(outer.h), load(outer.h + 4));
    // A 32-byte digest after a 64-byte pad block: the padding of 96 bytes.
    const __m128i padding = _mm_set_epi32(0, 0, 0, static_cast<int>(0x80000000u));
    const __m128i length = _mm_set_epi32((64 + 32) * 8, 0, 0, 0);
    __m128i low = load(u->h), high = load(u->h + 4);
    __m128i sumLow = load(sum->h), sumHigh = load(sum->h + 4);
    for (int i = 0; i < count; ++i) {
        Registers d = toWordOrder(compressBlock(innerStart, low, high, padding, length));
        d = toWordOrder(compressBlock(outerStart, d.abef, d.cdgh, padding, length));
        low = d.abef;
        high = d.cdgh;
        sumLow = _mm_xor_si128(sumLow, low);
        sumHigh = _mm_xor_si128(sumHigh, high);
    }
    store(u->h, low);
    store(u->h + 4, high);
    store(sum->h, sumLow);
    store(sum->h + 4, sumHigh);
}

bool cpuHasShaInstructions() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
    const bool sha = (b >> 29) & 1;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
    const bool sse41 = (c >> 19) & 1;
    return sha && sse41;
}

}  // namespace

Sha256Backend sha256CpuBackend() {
    if (!cpuHasShaInstructions()) return {};
    return {&compressWithShaInstructions, &chainWithShaInstructions};
}

}  // namespace fastloadsim

#else

namespace fastloadsim {

Sha256Backend sha256CpuBackend() { return {}; }

}  // namespace fastloadsim

#endif
