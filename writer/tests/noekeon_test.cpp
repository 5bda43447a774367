#include "writer/noekeon.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

using Block = std::array<uint8_t, 16>;

Block fromHex(const char* hex) {
    Block b{};
    for (size_t i = 0; i < b.size(); ++i) {
        unsigned v = 0;
        std::sscanf(hex + 2 * i, "%2x", &v);
        b[i] = static_cast<uint8_t>(v);
    }
    return b;
}

std::string toHex(const Block& b) {
    std::string s;
    char part[3];
    for (uint8_t v : b) {
        std::snprintf(part, sizeof part, "%02x", v);
        s += part;
    }
    return s;
}

// The key's bytes, big-endian word by word, as a byte-oriented implementation
// receives them.
noekeon::Key keyFromHex(const char* hex) {
    const Block b = fromHex(hex);
    noekeon::Key key{};
    for (int w = 0; w < 4; ++w)
        key.k[w] = (uint32_t(b[4 * w]) << 24) | (uint32_t(b[4 * w + 1]) << 16) |
                   (uint32_t(b[4 * w + 2]) << 8) | uint32_t(b[4 * w + 3]);
    return key;
}

struct Vector {
    const char* name;
    const char* key;
    const char* plaintext;
    const char* ciphertext;
};

// The published direct-key test vectors.
const Vector vectors[] = {
    {"null key, null block", "00000000000000000000000000000000", "00000000000000000000000000000000",
     "b1656851699e29fa24b70148503d2dfc"},
    {"all ones", "ffffffffffffffffffffffffffffffff", "ffffffffffffffffffffffffffffffff",
     "2a78421b87c7d0924f26113f1d1349b2"},
    {"chained", "b1656851699e29fa24b70148503d2dfc", "2a78421b87c7d0924f26113f1d1349b2",
     "e2f687e07b75660ffc372233bc47532c"},
};

TEST(Noekeon, PublishedVectorsEncipherAndDecipher) {
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.name);
        const noekeon::Key key = keyFromHex(v.key);
        const Block plain = fromHex(v.plaintext);
        Block out{};
        noekeon::encipherBlock(key, plain.data(), out.data());
        EXPECT_EQ(toHex(out), v.ciphertext);
        Block back{};
        noekeon::decipherBlock(key, out.data(), back.data());
        EXPECT_EQ(toHex(back), v.plaintext);
    }
}

TEST(Noekeon, WorksInPlace) {
    const noekeon::Key key = keyFromHex(vectors[2].key);
    Block b = fromHex(vectors[2].plaintext);
    noekeon::encipherBlock(key, b.data(), b.data());
    EXPECT_EQ(toHex(b), vectors[2].ciphertext);
    noekeon::decipherBlock(key, b.data(), b.data());
    EXPECT_EQ(toHex(b), vectors[2].plaintext);
}

}  // namespace
