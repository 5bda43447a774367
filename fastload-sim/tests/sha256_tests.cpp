// The SHA-256 under PBKDF2: known digests at the padding's edges, and the
// compression on SHA instructions against the portable one.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <random>
#include <string>

#include "fastload-sim/accounts/pbkdf2.h"
#include "fastload-sim/accounts/sha256.h"
#include "fastload-sim/tests/sim_test_support.h"

using namespace fastloadsim;

namespace {

std::string hexOf(const Sha256State& s) {
    QByteArray bytes;
    for (const uint32_t w : s.h)
        for (int b = 0; b < 4; ++b) bytes.append(static_cast<char>(w >> (24 - 8 * b)));
    return bytes.toHex().toStdString();
}

TEST(Sha256, DigestsAtEveryPaddingEdge) {
    // Lengths around one and two blocks, where the length moves to a block
    // of its own; Qt's hash is the reference.
    for (const size_t length : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000}) {
        std::string text;
        for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
        Sha256State s = sha256Initial();
        sha256Finish(&s, 0, reinterpret_cast<const uint8_t*>(text.data()), text.size());
        EXPECT_EQ(hexOf(s), QCryptographicHash::hash(QByteArray::fromStdString(text),
                                                     QCryptographicHash::Sha256)
                                .toHex()
                                .toStdString())
            << length << " bytes";
    }
}

TEST(Sha256, CpuInstructionsGiveThePortableResult) {
    const Sha256Backend cpu = sha256CpuBackend();
    if (cpu.compress == nullptr) GTEST_SKIP() << "no SHA instructions on this CPU or in this build";
    const Sha256Backend portable = sha256PortableBackend();
    std::mt19937 random(7);
    Sha256State a = sha256Initial();
    Sha256State b = a;
    for (int round = 0; round < 1000; ++round) {
        uint32_t words[16];
        for (uint32_t& w : words) w = static_cast<uint32_t>(random());
        portable.compress(&a, words);
        cpu.compress(&b, words);
        ASSERT_EQ(hexOf(b), hexOf(a)) << "block " << round;
    }
    // The HMAC chain, from states that are not the initial ones.
    Sha256State inner = a, outer = sha256Initial(), u = b, sum = a;
    outer.h[3] ^= 0x5c5c5c5cu;
    Sha256State u2 = u, sum2 = sum;
    portable.hmacChain(inner, outer, &u, &sum, 50);
    cpu.hmacChain(inner, outer, &u2, &sum2, 50);
    EXPECT_EQ(hexOf(u2), hexOf(u));
    EXPECT_EQ(hexOf(sum2), hexOf(sum));
}

TEST(Pbkdf2, LongPasswordsEmptyPartsAndLongKeys) {
    struct Case {
        const char* name;
        std::string password;
        std::string salt;
        int iterations;
        int keyLength;
        const char* hex;
    };
    // RFC 7914's vector, and answers of Python's hashlib.pbkdf2_hmac.
    const Case cases[] = {
        {"two blocks of key (RFC 7914)", "passwd", "salt", 1, 64,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b3"
         "9d77ef317c71b845b1e30bd509112041d3a19783"},
        {"a password longer than a block is hashed first", std::string(100, 'P'), "NaCl-salt", 3,
         40, "2026e7db0a1c5172f742a11316d22fae860fc587970f106df8e8bfc231ed637c07073b330df2f859"},
        {"a password of exactly one block", std::string(64, 'x'), "", 2, 32,
         "ba535c31bdc5b38965436bd250e858323c5112d033c08433f9da94b6da64bcab"},
        {"an empty password, a salt that needs a second block", "", std::string(60, 's'), 2, 32,
         "428049b3b7da1c250baa5d1d81d540a8ad295d91702c56e35ca86fd5f287571a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(simtest::hex(pbkdf2Sha256(c.password, c.salt, c.iterations, c.keyLength)), c.hex)
            << c.name;
}

}  // namespace
