#include "writer/password_scrambler.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <new>

#include "bytes/little_endian.h"
#include "writer/noekeon.h"

#if !defined(BREVANTO_PASSWORD_KEY_WORD1) || !defined(BREVANTO_PASSWORD_KEY_WORD3)
#error "the fixed key words of the password cipher come from the build"
#endif

int32_t lastSaveMillis = 0;

namespace {

constexpr int headerSize = 12;
constexpr int smallestRecord = headerSize + noekeon::blockSize;

// Records made with one pair of fixed words are readable only with that pair.
static_assert(static_cast<long long>(BREVANTO_PASSWORD_KEY_WORD1) >= -2147483648LL &&
                  static_cast<long long>(BREVANTO_PASSWORD_KEY_WORD1) <= 0xFFFFFFFFLL,
              "BREVANTO_PASSWORD_KEY_WORD1 must be a 32-bit value");
static_assert(static_cast<long long>(BREVANTO_PASSWORD_KEY_WORD3) >= -2147483648LL &&
                  static_cast<long long>(BREVANTO_PASSWORD_KEY_WORD3) <= 0xFFFFFFFFLL,
              "BREVANTO_PASSWORD_KEY_WORD3 must be a 32-bit value");
constexpr uint32_t fixedWord1 = static_cast<uint32_t>(BREVANTO_PASSWORD_KEY_WORD1);
constexpr uint32_t fixedWord3 = static_cast<uint32_t>(BREVANTO_PASSWORD_KEY_WORD3);

// qUncompress allocates whatever the stream's 4-byte length claims before it
// inflates anything, so a forged record could ask for gigabytes. No password
// comes near this.
constexpr uint32_t largestPlaintext = 64u << 20;

int32_t currentMillis() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<int32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() %
                                1000);
}

noekeon::Key keyFor(int32_t keyWord0, int32_t keyWord2) {
    return noekeon::Key{
        {static_cast<uint32_t>(keyWord0), fixedWord1, static_cast<uint32_t>(keyWord2), fixedWord3}};
}

void storeLittleEndian(int32_t value, char* p) {
    le::storeU32(reinterpret_cast<unsigned char*>(p), static_cast<uint32_t>(value));
}

int32_t loadLittleEndian(const unsigned char* p) { return static_cast<int32_t>(le::loadU32(p)); }

uint32_t loadBigEndian(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

}  // namespace

QByteArray scramblePassword(const QString& password) {
    if (password.isEmpty()) return QByteArray();

    const int32_t keyWord0 = currentMillis();
    const int32_t keyWord2 = lastSaveMillis;

    QByteArray plaintext = qCompress(password.toUtf8(), 9);
    const qsizetype tail = plaintext.size() % noekeon::blockSize;
    if (tail != 0) plaintext.append(noekeon::blockSize - tail, '\0');

    QByteArray record(headerSize + plaintext.size(), '\0');
    storeLittleEndian(static_cast<int32_t>(record.size()), record.data());
    storeLittleEndian(keyWord0, record.data() + 4);
    storeLittleEndian(keyWord2, record.data() + 8);

    lastSaveMillis = currentMillis();

    const noekeon::Key key = keyFor(keyWord0, keyWord2);
    const auto* in = reinterpret_cast<const uint8_t*>(plaintext.constData());
    auto* out = reinterpret_cast<uint8_t*>(record.data()) + headerSize;
    for (qsizetype at = 0; at < plaintext.size(); at += noekeon::blockSize)
        noekeon::encipherBlock(key, in + at, out + at);
    return record;
}

uint8_t unscramblePassword(const unsigned char* bytes, int count, QString* out) {
    if (bytes == nullptr || count < 4) {
        out->clear();
        return passwordDone;
    }
    const int32_t recordSize = loadLittleEndian(bytes);
    if (recordSize < smallestRecord || recordSize > count) return passwordMalformed;

    const int plainSize = recordSize - headerSize;
    std::unique_ptr<uint8_t[]> plain(new (std::nothrow) uint8_t[plainSize]);
    if (!plain) return passwordNoMemory;

    // A record whose body is not whole blocks was not made by us; its tail is
    // zeroed rather than left to whatever the allocator handed out.
    const int wholeBlocks = plainSize - plainSize % noekeon::blockSize;
    const noekeon::Key key = keyFor(loadLittleEndian(bytes + 4), loadLittleEndian(bytes + 8));
    for (int at = 0; at < wholeBlocks; at += noekeon::blockSize)
        noekeon::decipherBlock(key, bytes + headerSize + at, plain.get() + at);
    std::memset(plain.get() + wholeBlocks, 0, plainSize - wholeBlocks);

    if (loadBigEndian(plain.get()) > largestPlaintext) return passwordNotDecompressed;
    try {
        const QByteArray text = qUncompress(plain.get(), plainSize);
        plain.reset();
        if (text.isEmpty()) return passwordNotDecompressed;
        const qsizetype zero = text.indexOf('\0');
        *out = QString::fromUtf8(text.constData(), zero < 0 ? text.size() : zero);
    } catch (const std::bad_alloc&) {
        return passwordNoMemory;
    }
    return passwordDone;
}
