#include "fastload-sim/accounts/pbkdf2.h"

#include <cstring>
#include <vector>

#include "fastload-sim/accounts/sha256.h"
#include "fastload-sim/secure_memory.h"

namespace fastloadsim {

namespace {

uint32_t bigEndianWord(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// The state after one block of the key xor'ed with `pad`.
Sha256State padState(const uint8_t key[64], uint32_t pad) {
    uint32_t words[16];
    for (int i = 0; i < 16; ++i) words[i] = bigEndianWord(key + 4 * i) ^ pad;
    Sha256State state = sha256Initial();
    sha256Compress(&state, words);
    secureWipe(words, sizeof words);
    return state;
}

}  // namespace

std::string pbkdf2Sha256(std::string_view password, std::string_view salt, int iterations,
                         int keyLength) {
    // HMAC's key block: the password, or its hash when longer than a block.
    uint8_t key[64] = {};
    if (password.size() > sizeof key) {
        Sha256State hashed = sha256Initial();
        sha256Finish(&hashed, 0, reinterpret_cast<const uint8_t*>(password.data()),
                     password.size());
        for (int i = 0; i < 8; ++i)
            for (int b = 0; b < 4; ++b)
                key[4 * i + b] = static_cast<uint8_t>(hashed.h[i] >> (24 - 8 * b));
        secureWipe(&hashed, sizeof hashed);
    } else if (!password.empty()) {
        std::memcpy(key, password.data(), password.size());
    }
    const Sha256State inner = padState(key, 0x36363636u);
    const Sha256State outer = padState(key, 0x5c5c5c5cu);
    secureWipe(key, sizeof key);

    // The outer hash of HMAC(salt || block): one block after the outer pad.
    uint32_t words[16] = {};
    words[8] = 0x80000000u;
    words[15] = (64 + 32) * 8;

    std::string derived;
    std::vector<uint8_t> message(salt.begin(), salt.end());
    message.resize(salt.size() + 4);
    for (uint32_t block = 1; derived.size() < static_cast<size_t>(keyLength); ++block) {
        for (int b = 0; b < 4; ++b)
            message[salt.size() + static_cast<size_t>(b)] =
                static_cast<uint8_t>(block >> (24 - 8 * b));
        // U1 = HMAC(password, salt || block), then U(i+1) = HMAC(password, U(i)).
        Sha256State innerOfSalt = inner;
        sha256Finish(&innerOfSalt, 1, message.data(), message.size());
        std::memcpy(words, innerOfSalt.h, sizeof innerOfSalt.h);
        Sha256State u = outer;
        sha256Compress(&u, words);
        Sha256State sum = u;
        sha256HmacChain(inner, outer, &u, &sum, iterations - 1);
        for (const uint32_t w : sum.h)
            for (int b = 0; b < 4; ++b) derived += static_cast<char>(w >> (24 - 8 * b));
        secureWipe(&innerOfSalt, sizeof innerOfSalt);
        secureWipe(&u, sizeof u);
        secureWipe(&sum, sizeof sum);
    }
    // The pad states stand for the password as well as the password does.
    secureWipe(const_cast<Sha256State*>(&inner), sizeof inner);
    secureWipe(const_cast<Sha256State*>(&outer), sizeof outer);
    secureWipe(words, sizeof words);
    derived.resize(static_cast<size_t>(keyLength));
    return derived;
}

}  // namespace fastloadsim
