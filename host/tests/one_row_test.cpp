#include "host/one_row.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "bytes/text_cell_prefix.h"

namespace {

TEST(TextCellPrefix, WorkedValues) {
    struct Case {
        uint32_t lengthValue;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {
        {0, {0x80}},
        {1, {0x81}},
        {4, {0x84}},
        {127, {0xFF}},
        {128, {0x00, 0x81}},
        {201, {0x49, 0x81}},
        {16383, {0x7F, 0xFF}},
        {16384, {0x00, 0x00, 0x81}},
        {2097151, {0x7F, 0x7F, 0xFF}},
        {2097152, {0x00, 0x00, 0x00, 0x81}},
        {268435455, {0x7F, 0x7F, 0x7F, 0xFF}},
    };
    for (const Case& c : cases) {
        unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        const int n = encodeTextCellPrefix(c.lengthValue, out);
        EXPECT_EQ(std::vector<unsigned char>(out, out + n), c.bytes) << "V=" << c.lengthValue;
        for (int k = n; k < 4; ++k)
            EXPECT_EQ(out[k], 0xEE) << "V=" << c.lengthValue << " wrote past the prefix";

        unsigned char cell[8] = {};
        std::memcpy(cell, c.bytes.data(), c.bytes.size());
        uint32_t decoded = 0xDEAD;
        EXPECT_EQ(decodeTextCellPrefix(cell, &decoded), static_cast<int>(c.bytes.size()))
            << "V=" << c.lengthValue;
        EXPECT_EQ(decoded, c.lengthValue);
    }
}

TEST(TextCellPrefix, RefusesValuesThatFourBytesCannotHold) {
    unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(encodeTextCellPrefix(268435456, out), 0);
    EXPECT_EQ(encodeTextCellPrefix(0xFFFFFFFFu, out), 0);
    EXPECT_EQ(out[0], 0xEE);
}

TEST(TextCellPrefix, FourthByteEndsThePrefixWithoutItsHighBit) {
    const unsigned char cell[] = {0x01, 0x00, 0x00, 0x01, 0x80};
    uint32_t value = 0;
    EXPECT_EQ(decodeTextCellPrefix(cell, &value), 4);
    EXPECT_EQ(value, 1u + (1u << 21));
}

class OneRowCells : public ::testing::Test {
protected:
    void SetUp() override {
        row.setNumberOfColumns(3);
        row.setColName(0, "I");
        row.setMetaType(0, MetaInfo(MetaInfo::Integer, -1));
        row.setColName(1, "F");
        row.setMetaType(1, MetaInfo(MetaInfo::Float, -1));
        row.setColName(2, "T");
        row.setMetaType(2, MetaInfo(MetaInfo::Text, -1));
    }
    const unsigned char* cell(int i) const {
        return reinterpret_cast<const unsigned char*>(row.cols[i]);
    }
    OneRow row;
    QString buffer;
};

TEST_F(OneRowCells, MakersWriteTheHostLayouts) {
    row.setIntCell(0, 0x01020304u);
    row.setFloatCell(1, 1.0);
    row.setTextCell(2, "abc");
    EXPECT_EQ(std::vector<unsigned char>(cell(0), cell(0) + 4),
              (std::vector<unsigned char>{4, 3, 2, 1}));
    EXPECT_EQ(std::vector<unsigned char>(cell(1), cell(1) + 8),
              (std::vector<unsigned char>{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
    EXPECT_EQ(std::vector<unsigned char>(cell(2), cell(2) + 7),
              (std::vector<unsigned char>{0x84, 'a', 0, 'b', 0, 'c', 0}));

    row.setMissingCell(0);
    row.setMissingCell(1);
    row.setMissingCell(2);
    EXPECT_EQ(std::vector<unsigned char>(cell(0), cell(0) + 4),
              (std::vector<unsigned char>(4, 0xFF)));
    EXPECT_EQ(std::vector<unsigned char>(cell(1), cell(1) + 8),
              (std::vector<unsigned char>(8, 0xFF)));
    EXPECT_EQ(cell(2)[0], 0x80);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(row.isMissing(i));

    row.setTextCell(2, "");
    EXPECT_EQ(cell(2)[0], 0x81);
    EXPECT_FALSE(row.isMissing(2));
}

TEST_F(OneRowCells, LongTextsTakeLongerPrefixes) {
    row.setTextCell(2, QString(127, QChar('x')));
    EXPECT_EQ(cell(2)[0], 0x00);
    EXPECT_EQ(cell(2)[1], 0x81);
    EXPECT_EQ(cell(2)[2], 'x');
    EXPECT_EQ(row.col(2, buffer), QString(127, QChar('x')));
    const QString big(20000, QChar(0x6771));
    row.setTextCell(2, big);
    EXPECT_EQ(cell(2)[2], 0x81);
    EXPECT_EQ(row.col(2, buffer), big);
}

TEST_F(OneRowCells, ColTexts) {
    struct IntCase {
        uint32_t value;
        const char* text;
    };
    for (const IntCase& c : {IntCase{0, "0"}, IntCase{42, "42"}, IntCase{2147483648u, "2147483648"},
                             IntCase{4294967294u, "4294967294"}, IntCase{0xFFFFFFFFu, ""}}) {
        row.setIntCell(0, c.value);
        EXPECT_EQ(row.col(0, buffer), QLatin1String(c.text)) << c.value;
    }
    struct FloatCase {
        double value;
        const char* text;
    };
    for (const FloatCase& c :
         {FloatCase{0.0, "0"}, FloatCase{-0.0, "-0"}, FloatCase{1.5, "1.5"}, FloatCase{0.1, "0.1"},
          FloatCase{-2.25, "-2.25"}, FloatCase{1e20, "1e+20"}, FloatCase{123456789.0, "123456789"},
          FloatCase{std::numeric_limits<double>::infinity(), "inf"}}) {
        row.setFloatCell(1, c.value);
        EXPECT_EQ(row.col(1, buffer), QLatin1String(c.text)) << c.value;
    }
    row.setMissingCell(1);
    EXPECT_EQ(row.col(1, buffer), QString());

    const QString mixed =
        QString::fromUtf8("Z\xC3\xBCrich \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80");
    row.setTextCell(2, mixed);
    EXPECT_EQ(row.col(2, buffer), mixed);
    row.setMissingCell(2);
    EXPECT_EQ(row.col(2, buffer), QString());
    // Out of range and unset cells read as missing.
    EXPECT_EQ(row.col(7, buffer), QString());
    EXPECT_EQ(row.col(-1, buffer), QString());
    EXPECT_TRUE(row.isMissing(7));
}

TEST_F(OneRowCells, ColReadsCellsThatOthersOwn) {
    uint32_t status = 7;
    row.getAllColForWrite()[0] = reinterpret_cast<char*>(&status);
    EXPECT_EQ(row.col(0, buffer), QStringLiteral("7"));
    status = 3;
    EXPECT_EQ(row.col(0, buffer), QStringLiteral("3"));
}

TEST_F(OneRowCells, NamesTypesAndLookup) {
    EXPECT_EQ(row.nCol, 3);
    EXPECT_EQ(row.getIndexOfColumn("F"), 1);
    EXPECT_EQ(row.getIndexOfColumn("f"), -1);
    EXPECT_EQ(row.getIndexOfColumn("absent"), -1);
    EXPECT_EQ(row.getColNamesDeep(), (QStringList{"I", "F", "T"}));
    EXPECT_EQ(row.getMetaType(0).type, MetaInfo::Integer);
    EXPECT_EQ(row.getMetaType(9).type, MetaInfo::Text);
    EXPECT_EQ(row.getColName(9), QString());
    row.setColName(9, "ignored");
    row.setIntCell(9, 1);
    EXPECT_EQ(row.nCol, 3);
}

TEST_F(OneRowCells, GrowingKeepsCellsAndCopyFromTakesNamesAndTypesOnly) {
    row.setIntCell(0, 5);
    row.setTextCell(2, "kept");
    row.setNumberOfColumns(40);
    EXPECT_EQ(row.nCol, 40);
    EXPECT_EQ(row.col(0, buffer), QStringLiteral("5"));
    EXPECT_EQ(row.col(2, buffer), QStringLiteral("kept"));
    EXPECT_EQ(row.cols[39], nullptr);
    EXPECT_EQ(row.getMetaType(39).type, MetaInfo::Text);
    row.setNumberOfColumns(3);

    OneRow out;
    out.copyFrom(row);
    EXPECT_EQ(out.nCol, 3);
    EXPECT_EQ(out.getColNamesDeep(), row.getColNamesDeep());
    EXPECT_EQ(out.getMetaType(1).type, MetaInfo::Float);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out.cols[i], nullptr);
    out.setNumberOfColumns(4);
    out.setMetaType(3, MetaInfo(MetaInfo::Integer, -1));
    EXPECT_EQ(out.getMetaType(3).type, MetaInfo::Integer);
    out.copyFrom(out);
    EXPECT_EQ(out.nCol, 4);
}

TEST_F(OneRowCells, ClearCellsDropsStorageButKeepsTheShape) {
    row.setTextCell(2, "x");
    row.clearCells();
    EXPECT_EQ(row.nCol, 3);
    EXPECT_EQ(row.cols[2], nullptr);
    EXPECT_TRUE(row.isMissing(2));
    EXPECT_EQ(row.getColName(2), QStringLiteral("T"));
}

TEST_F(OneRowCells, TooLongTextIsRefusedAsMissing) {
    const char16_t unit = u'x';
    row.setTextCellUtf16(2, &unit, -1);
    EXPECT_TRUE(row.isMissing(2));
}

}  // namespace

TEST(OneRowTextCells, Utf8IsDecodedStraightIntoTheCell) {
    const QString longText(300, QLatin1Char('x'));  // a two-byte prefix
    const struct {
        const char* name;
        QByteArray utf8;
        int64_t units;  // -1: not UTF-8
        QString text;
    } cases[] = {
        {"ascii", "abc", 3, QStringLiteral("abc")},
        {"empty", "", 0, QString()},
        {"two- and three-byte characters", "\xC3\xA9\xE6\x9D\xB1", 2,
         QString::fromUtf8("\xC3\xA9\xE6\x9D\xB1")},
        {"outside the BMP", "\xF0\x9F\x98\x80", 2, QString::fromUtf8("\xF0\x9F\x98\x80")},
        {"long enough for a two-byte prefix", longText.toUtf8(), 300, longText},
        {"not UTF-8", "a\xC3\x28", -1, QString()},
    };
    OneRow row;
    row.setNumberOfColumns(1);
    row.setMetaType(0, MetaInfo(MetaInfo::Text, -1));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString buffer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            row.setTextCellUtf8(0, c.utf8.constData(), static_cast<size_t>(c.utf8.size()), decoder),
            c.units);
        EXPECT_EQ(row.isMissing(0), c.units < 0);
        if (c.units >= 0) {
            EXPECT_EQ(row.col(0, buffer), c.text);
        }
        // The same cell as the UTF-16 maker writes it.
        OneRow reference;
        reference.setNumberOfColumns(1);
        reference.setMetaType(0, MetaInfo(MetaInfo::Text, -1));
        if (c.units >= 0) {
            reference.setTextCell(0, c.text);
            const size_t size = 2 * static_cast<size_t>(c.units) + (c.units >= 127 ? 2 : 1);
            EXPECT_EQ(std::memcmp(row.cols[0], reference.cols[0], size), 0);
        }
    }
}

// The cell maker's own UTF-8 pass against Qt's decoder, on random bytes rich
// in lead and continuation bytes at their edges: the same count, or the
// same refusal, and the same cell.
TEST(OneRowTextCells, Utf8AsQtsDecoderReadsIt) {
    const unsigned char edges[] = {'a',  0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBB, 0xBF, 0xC0,
                                   0xC1, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    std::mt19937 random(8);
    OneRow row;
    row.setNumberOfColumns(1);
    row.setMetaType(0, MetaInfo(MetaInfo::Text, -1));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    for (int round = 0; round < 100000; ++round) {
        QByteArray bytes;
        const int length = std::uniform_int_distribution<int>(0, 9)(random);
        for (int k = 0; k < length; ++k)
            bytes += static_cast<char>(
                edges[std::uniform_int_distribution<size_t>(0, sizeof edges - 1)(random)]);
        QStringDecoder reference(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        const QString text = reference.decode(bytes);
        const int64_t expected = reference.hasError() ? -1 : text.size();
        ASSERT_EQ(
            row.setTextCellUtf8(0, bytes.constData(), static_cast<size_t>(bytes.size()), decoder),
            expected)
            << bytes.toHex().toStdString();
        if (expected < 0) continue;
        QString buffer;
        ASSERT_EQ(row.col(0, buffer), text) << bytes.toHex().toStdString();
    }
}
