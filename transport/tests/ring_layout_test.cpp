#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/leftover_names.h"
#include "transport/shared_ring_layout.h"

namespace {

TEST(RingLayoutTest, Geometry) {
    struct Row {
        int32_t recordSize;
        int32_t memoryBufferSize;
        uint32_t slotSize, slotCount, mappingSize;
        int32_t initialFree;
    };
    const Row rows[] = {
        {95, 1, 100, 10486, 1048824, 10481},
        {95, 16, 100, 167773, 16777524, 167768},
        {8, 1, 13, 80660, 1048804, 80655},
        // Ten slots' worth of bytes at the least, plus one slot.
        {200000, 1, 200005, 11, 2200279, 6},
        {0, 1, 5, 209716, 1048804, 209711},
        // No buffer at all still gives the ten slots' worth.
        {95, 0, 100, 11, 1324, 6},
        // The largest setting, and a mapping just below 4 GiB.
        {95, 4095, 100, 42939188, 4293919024u, 42939183},
        {390451546, 1, 390451551, 11, 4294967285u, 6},
    };
    for (const Row& row : rows) {
        const ring::Geometry g = ring::computeGeometry(row.recordSize, row.memoryBufferSize);
        SCOPED_TRACE(std::to_string(row.recordSize) + "/" + std::to_string(row.memoryBufferSize));
        ASSERT_TRUE(g.valid);
        EXPECT_EQ(g.slotSize, row.slotSize);
        EXPECT_EQ(g.slotCount, row.slotCount);
        EXPECT_EQ(g.mappingSize, row.mappingSize);
        EXPECT_EQ(g.initialFree, row.initialFree);
        EXPECT_EQ(uint64_t{g.slotCount} * g.slotSize + ring::headerSize, g.mappingSize);
    }
}

TEST(RingLayoutTest, GeometryThatDoesNotFitIsInvalid) {
    struct Row {
        const char* what;
        int32_t recordSize;
        int32_t memoryBufferSize;
    };
    const Row rows[] = {
        {"negative buffer", 95, -1},
        {"buffer of 4 GiB", 95, 4096},
        {"largest int buffer", 95, INT32_MAX},
        {"negative record", -1, 1},
        {"eleven slots reach 4 GiB", 390451547, 1},
        {"largest record", INT32_MAX, 1},
        {"buffer and one more slot reach 4 GiB", 1048571, 4095},
    };
    for (const Row& row : rows) {
        EXPECT_FALSE(ring::computeGeometry(row.recordSize, row.memoryBufferSize).valid) << row.what;
    }
}

// Where names outlive their maker the name ends with the maker's mark, so
// that a sweep can tell whose it is; the notify-exit TEXT still carries it
// whole, in 80 bytes, with the largest mapping size.
TEST(RingLayoutTest, Names) {
    const std::string mark = platform::makerMark();
    const std::string marked = mark.empty() ? std::string() : "_" + mark;
    const std::string name = ring::mappingName(18446744073709551615ull, 3);
    EXPECT_EQ(name, "BrevantoTeradata_18446744073709551615_3" + marked);
    EXPECT_EQ(ring::mappingName(0, 0), "BrevantoTeradata_0_0" + marked);
    EXPECT_EQ(ring::freeCounterBaseName(name), "Global\\S_" + name);
    EXPECT_EQ(ring::filledCounterBaseName(name), "Global\\D_" + name);
    for (const int index : {0, 3, 2147483647, -2147483647 - 1}) {
        const std::string text =
            ring::notifyText(4294967295u, ring::mappingName(18446744073709551615ull, index));
        EXPECT_LE(text.size(), 80u) << text;
        uint32_t size = 0;
        std::string parsed;
        EXPECT_TRUE(ring::parseNotifyText(text.data(), text.size(), &size, &parsed)) << text;
    }
}

TEST(RingLayoutTest, NotifyTextRoundTrip) {
    const std::string text = ring::notifyText(1048824, "BrevantoTeradata_42_0");
    EXPECT_EQ(text, "1048824 BrevantoTeradata_42_0");
    uint32_t size = 0;
    std::string name;
    ASSERT_TRUE(ring::parseNotifyText(text.data(), text.size(), &size, &name));
    EXPECT_EQ(size, 1048824u);
    EXPECT_EQ(name, "BrevantoTeradata_42_0");

    const std::string largest = "4294967295 BrevantoTeradata_1_-1";
    ASSERT_TRUE(ring::parseNotifyText(largest.data(), largest.size(), &size, &name));
    EXPECT_EQ(size, 4294967295u);
    EXPECT_EQ(name, "BrevantoTeradata_1_-1");
}

TEST(RingLayoutTest, NotifyTextOfAnyOtherFormIsRefused) {
    const std::string rows[] = {
        "",
        "1048824",
        "1048824 ",
        " 1048824 BrevantoTeradata_1_0",
        "1048824  BrevantoTeradata_1_0",
        "1048824\tBrevantoTeradata_1_0",
        "+1048824 BrevantoTeradata_1_0",
        "-1048824 BrevantoTeradata_1_0",
        "01048824 BrevantoTeradata_1_0",
        "0 BrevantoTeradata_1_0",
        "4294967296 BrevantoTeradata_1_0",
        "99999999999999999999 BrevantoTeradata_1_0",
        "1048824x BrevantoTeradata_1_0",
        "BrevantoTeradata_1_0",
        "1048824 BrevantoTeradata_1_0 ",
        "1048824 BrevantoTeradata_1_0\n",
        "1048824 Brevanto Teradata",
        "1048824 Global\\S_BrevantoTeradata_1_0",
        "1048824 ../BrevantoTeradata_1_0",
        std::string("1048824 BrevantoTeradata_1_0\0", 29),
        std::string("1048824 Brevanto\0Teradata", 25),
    };
    for (const std::string& text : rows) {
        uint32_t size = 7;
        std::string name = "untouched";
        EXPECT_FALSE(ring::parseNotifyText(text.data(), text.size(), &size, &name)) << text;
        EXPECT_EQ(size, 7u);
        EXPECT_EQ(name, "untouched");
    }
    uint32_t size = 0;
    std::string name;
    EXPECT_FALSE(ring::parseNotifyText(nullptr, 5, &size, &name));
}

TEST(RingLayoutTest, StatisticsSitBehindTheSlotFields) {
    uint8_t header[ring::headerSize];
    std::memset(header, 0xFF, sizeof header);
    EXPECT_EQ(ring::readStatistic(header, ring::highestReturnCode), -1);
    ring::writeStatistic(header, ring::recordsRead, 0x0102030405060708);
    EXPECT_EQ(header[160], 0x08);  // little-endian
    EXPECT_EQ(header[167], 0x01);
    ring::writeStatistic(header, ring::highestReturnCode, 12);
    EXPECT_EQ(header[216], 12);
    EXPECT_EQ(ring::readStatistic(header, ring::recordsRead), 0x0102030405060708);
    EXPECT_EQ(ring::statisticsOffset + 8 * ring::statisticCount, ring::headerSize);
}

}  // namespace
