#include "writer/password_scrambler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <cstring>
#include <memory>
#include <vector>

#include "writer/noekeon.h"
#include "writer/tests/settings_test_support.h"

namespace {

int32_t wordAt(const QByteArray& record, int offset) {
    const auto* p = reinterpret_cast<const unsigned char*>(record.constData()) + offset;
    return static_cast<int32_t>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                                (uint32_t(p[3]) << 24));
}

void setWordAt(QByteArray& record, int offset, int32_t value) {
    for (int i = 0; i < 4; ++i) record[offset + i] = static_cast<char>(uint32_t(value) >> (8 * i));
}

// Reads the record from a heap block of exactly `count` bytes, so that the
// address sanitizer catches any read past the end.
uint8_t unscrambleExact(const QByteArray& bytes, int count, QString* out) {
    std::unique_ptr<unsigned char[]> exact(new unsigned char[count > 0 ? count : 1]);
    if (count > 0) std::memcpy(exact.get(), bytes.constData(), count);
    return unscramblePassword(exact.get(), count, out);
}

// A record built around any plaintext the way the scrambler builds one.
QByteArray handMadeRecord(QByteArray plain, int32_t keyWord0, int32_t keyWord2) {
    const noekeon::Key key{{uint32_t(keyWord0), uint32_t(BREVANTO_PASSWORD_KEY_WORD1),
                            uint32_t(keyWord2), uint32_t(BREVANTO_PASSWORD_KEY_WORD3)}};
    while (plain.size() % 16 != 0) plain.append('\0');
    QByteArray record(12 + plain.size(), '\0');
    setWordAt(record, 0, record.size());
    setWordAt(record, 4, keyWord0);
    setWordAt(record, 8, keyWord2);
    for (int at = 0; at < plain.size(); at += 16)
        noekeon::encipherBlock(key, reinterpret_cast<const uint8_t*>(plain.constData()) + at,
                               reinterpret_cast<uint8_t*>(record.data()) + 12 + at);
    return record;
}

// About n UTF-16 units of mixed text: ASCII, two- and three-byte UTF-8, a
// surrogate pair and the characters that XML escapes.
QString passwordOfLength(int n) {
    const QStringList pieces = {"a", "Z", "9", " ", "ü", "€", "𝄞", "&", "<", "'", "\""};
    QString s;
    for (int i = 0; s.size() < n; ++i) s += pieces.at(i % pieces.size());
    return s;
}

TEST(PasswordScrambler, RoundTripsPasswordsOfManyLengths) {
    for (int n = 1; n <= 200; n += (n < 40 ? 1 : 17)) {
        const QString password = passwordOfLength(n);
        SCOPED_TRACE(n);
        const QByteArray record = scramblePassword(password);
        ASSERT_GE(record.size(), 28);
        EXPECT_EQ(wordAt(record, 0), record.size());
        EXPECT_EQ((record.size() - 12) % 16, 0);
        QString out = QStringLiteral("untouched");
        EXPECT_EQ(unscrambleExact(record, record.size(), &out), passwordDone);
        EXPECT_EQ(out, password);
    }
}

TEST(PasswordScrambler, LongPasswordRoundTrips) {
    const QString password(100000, QLatin1Char('x'));
    const QByteArray record = scramblePassword(password);
    QString out;
    EXPECT_EQ(unscrambleExact(record, record.size(), &out), passwordDone);
    EXPECT_EQ(out, password);
}

TEST(PasswordScrambler, EmptyPasswordGivesEmptyRecordAndKeepsLastSaveMillis) {
    lastSaveMillis = 123456;  // outside 0..999: only this test could have put it there
    EXPECT_TRUE(scramblePassword(QString()).isEmpty());
    EXPECT_TRUE(scramblePassword(QStringLiteral("")).isEmpty());
    EXPECT_EQ(lastSaveMillis, 123456);
    lastSaveMillis = 0;
}

TEST(PasswordScrambler, RecordIsCompressedTextEncipheredUnderRecordAndFixedWords) {
    const QString password = QStringLiteral("s3cret pässword");
    const QByteArray record = scramblePassword(password);
    const int32_t keyWord0 = wordAt(record, 4);
    EXPECT_GE(keyWord0, 0);
    EXPECT_LE(keyWord0, 999);

    const noekeon::Key key{{uint32_t(keyWord0), uint32_t(BREVANTO_PASSWORD_KEY_WORD1),
                            uint32_t(wordAt(record, 8)), uint32_t(BREVANTO_PASSWORD_KEY_WORD3)}};
    QByteArray plain(record.size() - 12, '\0');
    for (int at = 0; at < plain.size(); at += 16)
        noekeon::decipherBlock(key, reinterpret_cast<const uint8_t*>(record.constData()) + 12 + at,
                               reinterpret_cast<uint8_t*>(plain.data()) + at);

    QByteArray expected = qCompress(password.toUtf8(), 9);
    while (expected.size() % 16 != 0) expected.append('\0');
    EXPECT_EQ(plain, expected);
}

TEST(PasswordScrambler, KeyWord2IsTheMillisecondsAtTheEndOfThePreviousScrambling) {
    const QByteArray first = scramblePassword(QStringLiteral("one"));
    const int32_t afterFirst = lastSaveMillis;
    EXPECT_GE(afterFirst, 0);
    EXPECT_LE(afterFirst, 999);
    const QByteArray second = scramblePassword(QStringLiteral("one"));
    EXPECT_EQ(wordAt(second, 8), afterFirst);
}

TEST(PasswordScrambler, RecordMadeInAnotherProcessUnscramblesHere) {
    const QString password = QStringLiteral("from élsewhere");
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(settings_test::makeRecordsArgument), password});
    ASSERT_TRUE(child.waitForFinished(30000));
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(child.exitCode(), 0);
    const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    ASSERT_GE(lines.size(), 3);
    const QByteArray first = QByteArray::fromBase64(lines[0]);
    const QByteArray second = QByteArray::fromBase64(lines[2]);

    // A fresh process: its first record carries 0, its second the first's end.
    EXPECT_EQ(wordAt(first, 8), 0);
    EXPECT_EQ(wordAt(second, 8), lines[1].toInt());
    for (const QByteArray& record : {first, second}) {
        QString out;
        EXPECT_EQ(unscrambleExact(record, record.size(), &out), passwordDone);
        EXPECT_EQ(out, password);
    }
}

TEST(PasswordScrambler, ShortInputGivesEmptyPassword) {
    const QByteArray three("\x1c\x00\x00", 3);
    for (int count : {0, 1, 3}) {
        SCOPED_TRACE(count);
        QString out = QStringLiteral("was");
        EXPECT_EQ(unscrambleExact(three, count, &out), passwordDone);
        EXPECT_TRUE(out.isEmpty());
    }
    QString out = QStringLiteral("was");
    EXPECT_EQ(unscramblePassword(nullptr, 40, &out), passwordDone);
    EXPECT_TRUE(out.isEmpty());
}

TEST(PasswordScrambler, MalformedRecordsAreRefusedAndLeaveTheOutput) {
    const QByteArray good = scramblePassword(QStringLiteral("pw"));
    ASSERT_EQ(good.size(), 28);  // one block: the smallest record there is

    struct Case {
        const char* name;
        int32_t recordSize;  // written into the record
        int count;           // bytes handed over
        uint8_t result;
    };
    const Case cases[] = {
        {"28-byte record", 28, 28, passwordDone},
        {"record size 27", 27, 28, passwordMalformed},
        {"record size 12", 12, 28, passwordMalformed},
        {"record size 0", 0, 28, passwordMalformed},
        {"negative record size", -28, 28, passwordMalformed},
        {"record size beyond the bytes", 29, 28, passwordMalformed},
        {"truncated record", 28, 27, passwordMalformed},
        {"only the size word", 28, 4, passwordMalformed},
        {"header only", 28, 12, passwordMalformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray record = good;
        setWordAt(record, 0, c.recordSize);
        QString out = QStringLiteral("was");
        EXPECT_EQ(unscrambleExact(record, c.count, &out), c.result);
        EXPECT_EQ(out, c.result == passwordDone ? QStringLiteral("pw") : QStringLiteral("was"));
    }
}

TEST(PasswordScrambler, BytesBeyondTheRecordAndPartialBlocksAreIgnored) {
    const QByteArray good = scramblePassword(QStringLiteral("password"));
    for (int extra : {1, 5, 15, 16, 17}) {
        SCOPED_TRACE(extra);
        // Bytes after recordSize: never read, whatever they hold.
        QByteArray longer = good + QByteArray(extra, '\xA5');
        QString out;
        EXPECT_EQ(unscrambleExact(longer, longer.size(), &out), passwordDone);
        EXPECT_EQ(out, QStringLiteral("password"));
        // A recordSize that covers a partial block: only whole blocks are
        // deciphered and the stream's end is found before the tail.
        setWordAt(longer, 0, longer.size());
        out.clear();
        EXPECT_EQ(unscrambleExact(longer, longer.size(), &out), passwordDone);
        EXPECT_EQ(out, QStringLiteral("password"));
    }
}

TEST(PasswordScrambler, AlteredCiphertextGivesNothingDecompressed) {
    const QByteArray good = scramblePassword(QStringLiteral("a rather longer password"));
    struct Case {
        const char* name;
        int offset;
    };
    const Case cases[] = {{"first block", 12}, {"middle block", 30}, {"last block", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray record = good;
        const int at = c.offset >= 0 ? c.offset : record.size() - 1;
        record[at] = static_cast<char>(record[at] ^ 0x40);
        QString out = QStringLiteral("was");
        EXPECT_EQ(unscrambleExact(record, record.size(), &out), passwordNotDecompressed);
        EXPECT_EQ(out, QStringLiteral("was"));
    }
    // Another record's key words make every block wrong.
    QByteArray rekeyed = good;
    setWordAt(rekeyed, 4, wordAt(good, 4) ^ 1);
    QString out = QStringLiteral("was");
    EXPECT_EQ(unscrambleExact(rekeyed, rekeyed.size(), &out), passwordNotDecompressed);
    EXPECT_EQ(out, QStringLiteral("was"));
}

TEST(PasswordScrambler, HugeClaimedLengthIsRefusedWithoutAllocatingIt) {
    // The stream claims 4 GiB - 1: refused before qUncompress would reserve it.
    QByteArray plain = qCompress(QByteArray("pw"), 9);
    plain[0] = plain[1] = plain[2] = plain[3] = '\xFF';
    QString out = QStringLiteral("was");
    const QByteArray record = handMadeRecord(plain, 7, 9);
    EXPECT_EQ(unscrambleExact(record, record.size(), &out), passwordNotDecompressed);
    EXPECT_EQ(out, QStringLiteral("was"));
}

TEST(PasswordScrambler, TextEndsAtTheFirstZeroByte) {
    const QByteArray record = handMadeRecord(qCompress(QByteArray("abc\0def", 7), 9), 1, 2);
    QString out;
    EXPECT_EQ(unscrambleExact(record, record.size(), &out), passwordDone);
    EXPECT_EQ(out, QStringLiteral("abc"));
}

}  // namespace
