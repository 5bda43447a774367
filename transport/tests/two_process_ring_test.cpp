// The ring between two processes, this test program being the writer and,
// started again, the reader: the reader opens everything by name, as the
// companion library does, and removes the names at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "platform/os.h"
#include "platform/tests/support/testkit.h"
#include "transport/cross_process_counter.h"
#include "transport/shared_ring_layout.h"
#include "transport/tests/support/ring_owner_fixture.h"

namespace {

using platform::OpenMode;

constexpr uint32_t readerPatienceMs = 60000;

CounterBlock* blockAt(uint8_t* base, uint32_t offset) {
    return reinterpret_cast<CounterBlock*>(base + offset);
}

int32_t headerInt(const uint8_t* base, uint32_t offset) {
    int32_t v;
    std::memcpy(&v, base + offset, 4);
    return v;
}

void fillRecord(uint8_t* record, uint32_t length, uint64_t index) {
    for (uint32_t k = 0; k < length; ++k) record[k] = static_cast<uint8_t>(index * 131 + k * 7);
    std::memcpy(record, &index, length < 8 ? length : 8);
}

uint64_t mix(uint64_t sum, const uint8_t* bytes, uint32_t length) {
    for (uint32_t k = 0; k < length; ++k) sum = (sum ^ bytes[k]) * 1099511628211ull;
    return sum;
}

// The reader's side, the companion library's duties in small: open by name,
// read in ring order, give each slot back (unless told to keep them all) and
// leave the count and a checksum in the statistics.
int ringReader(const std::vector<std::string>& args) {
    if (args.size() != 3) return 20;
    const std::string& name = args[0];
    const uint32_t size = static_cast<uint32_t>(std::stoul(args[1]));
    const bool giveBack = args[2] == "give-back";
    platform::SharedMapping mapping;
    if (!mapping.open(name, size, OpenMode::openAndUnlink, nullptr)) return 21;
    auto* base = static_cast<uint8_t*>(mapping.mapView(nullptr));
    if (base == nullptr) return 22;
    CrossProcessCounter freeSlots(blockAt(base, ring::freeCounterOffset),
                                  ring::freeCounterBaseName(name), true);
    CrossProcessCounter filledSlots(blockAt(base, ring::filledCounterOffset),
                                    ring::filledCounterBaseName(name), true);
    if (!freeSlots.isValid() || !filledSlots.isValid()) return 23;
    const uint32_t slotCount = static_cast<uint32_t>(headerInt(base, ring::slotCountOffset));
    const uint32_t slotSize = static_cast<uint32_t>(headerInt(base, ring::slotSizeOffset));
    const uint32_t recordSize = slotSize - ring::slotOverhead;

    uint64_t records = 0;
    uint64_t checksum = 14695981039346656037ull;
    for (uint32_t slot = 0;; slot = slot + 1 == slotCount ? 0 : slot + 1) {
        if (filledSlots.acquire(1, readerPatienceMs)) return 24;
        const uint8_t* p = base + ring::headerSize + uint64_t{slot} * slotSize;
        if (p[0] == ring::slotKindEnd) break;
        if (p[0] != ring::slotKindRecord) return 25;
        uint64_t index;
        std::memcpy(&index, p + 1, 8);
        if (index != records) return 26;  // out of ring order
        checksum = mix(checksum, p + 1, recordSize);
        ++records;
        if (giveBack) freeSlots.release(1);
    }
    ring::writeStatistic(base, ring::recordsRead, static_cast<int64_t>(records));
    ring::writeStatistic(base, ring::recordsLoaded, static_cast<int64_t>(checksum));
    freeSlots.close();
    filledSlots.close();
    return 0;
}

const testkit::RegisterChildHelper readerHelper{"ring-reader", ringReader};

// The writer's side: the mapping and both counters as the writer makes them,
// the reader at the other end.
class TwoProcessRingTest : public testkit::RingOwnerTest {
protected:
    bool startReader(bool giveBack) {
        return startPeer({testkit::childArgument("ring-reader"), mappingName(),
                          std::to_string(geometry.mappingSize), giveBack ? "give-back" : "keep"});
    }
};

TEST_F(TwoProcessRingTest, TheReaderTakesEveryRecordInRingOrder) {
    ASSERT_TRUE(createRing(1000));
    ASSERT_TRUE(startReader(true));
    // Five times round the ring.
    const uint64_t records = 5 * uint64_t{geometry.slotCount} + 3;
    const uint32_t recordSize = geometry.slotSize - ring::slotOverhead;
    uint64_t checksum = 14695981039346656037ull;
    uint32_t k = 0;
    for (uint64_t i = 0; i < records; ++i) {
        ASSERT_TRUE(acquireFreeSlot()) << "reader gone after " << i << " records";
        uint8_t* p = slot(k);
        p[0] = ring::slotKindRecord;
        fillRecord(p + 1, recordSize, i);
        checksum = mix(checksum, p + 1, recordSize);
        filledSlots->release(1);
        k = k + 1 == geometry.slotCount ? 0 : k + 1;
    }
    ASSERT_TRUE(acquireFreeSlot());
    slot(k)[0] = ring::slotKindEnd;
    filledSlots->release(1);

    EXPECT_EQ(testkit::waitForChild(&peer), 0);
    EXPECT_EQ(ring::readStatistic(base, ring::recordsRead), static_cast<int64_t>(records));
    EXPECT_EQ(ring::readStatistic(base, ring::recordsLoaded), static_cast<int64_t>(checksum));
    EXPECT_EQ(ring::readStatistic(base, ring::highestReturnCode), -1);
    // The reader removed every name as soon as it held the objects.
    EXPECT_EQ(testkit::leftoverNamedObjects(token), std::vector<std::string>{});
}

TEST_F(TwoProcessRingTest, AReaderThatKeepsItsSlotsBlocksTheWriterUntilAnAbortRelease) {
    ASSERT_TRUE(createRing(200000));
    ASSERT_EQ(geometry.slotCount, 11u);
    ASSERT_TRUE(startReader(false));
    const uint32_t recordSize = geometry.slotSize - ring::slotOverhead;
    const int32_t owned = geometry.initialFree;  // N - 5
    for (int32_t i = 0; i < owned; ++i) {
        ASSERT_FALSE(freeSlots->acquire(1, 0)) << i;
        slot(static_cast<uint32_t>(i))[0] = ring::slotKindRecord;
        fillRecord(slot(static_cast<uint32_t>(i)) + 1, recordSize, static_cast<uint64_t>(i));
        filledSlots->release(1);
    }
    EXPECT_TRUE(freeSlots->acquire(1, 0));  // the ring is full for the writer

    CounterBlock* block = blockAt(base, ring::freeCounterOffset);
    std::thread abortRelease([this, block] {
        const uint64_t start = platform::monotonicMillis();
        while (__atomic_load_n(&block->waiters, __ATOMIC_SEQ_CST) == 0 &&
               platform::monotonicMillis() - start < 10000)
            std::this_thread::yield();
        freeSlots->release(1000);
    });
    EXPECT_FALSE(freeSlots->acquire(1, platform::infiniteWait));
    abortRelease.join();
    EXPECT_GE(freeSlots->kernelWaits(), 1u);
    EXPECT_EQ(__atomic_load_n(&block->available, __ATOMIC_SEQ_CST), 999);
    EXPECT_EQ(__atomic_load_n(&block->waiters, __ATOMIC_SEQ_CST), 0);

    // The end marker goes into the slot the woken acquire took.
    slot(static_cast<uint32_t>(owned))[0] = ring::slotKindEnd;
    filledSlots->release(1);
    EXPECT_EQ(testkit::waitForChild(&peer), 0);
    EXPECT_EQ(ring::readStatistic(base, ring::recordsRead), owned);
}

}  // namespace
