// The ring between two processes, this test program being the writer and,
// started again, the reader: the reader opens everything by name, as the
// companion library does, and removes the names at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/tests/support/testkit.h"
#include "platform/wait_result.h"
#include "transport/ring_reader.h"
#include "transport/shared_ring_layout.h"
#include "transport/tests/support/ring_owner_fixture.h"

namespace {

constexpr uint32_t readerPatienceMs = 60000;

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
    const bool giveBack = args[2] == "give-back";
    ring::RingReader reader;
    if (!reader.open(args[0], static_cast<uint32_t>(std::stoul(args[1])), nullptr)) return 21;

    uint64_t records = 0;
    uint64_t checksum = 14695981039346656037ull;
    for (;;) {
        const uint8_t* p = nullptr;
        if (reader.nextSlot(readerPatienceMs, &p) == ring::SlotWait::timedOut) return 24;
        if (p[0] == ring::slotKindEnd) break;
        if (p[0] != ring::slotKindRecord) return 25;
        uint64_t index;
        std::memcpy(&index, p + 1, 8);
        if (index != records) return 26;  // out of ring order
        checksum = mix(checksum, p + 1, reader.recordSize());
        ++records;
        if (giveBack) reader.doneWithSlot();
    }
    reader.writeStatistic(ring::recordsRead, static_cast<int64_t>(records));
    reader.writeStatistic(ring::recordsLoaded, static_cast<int64_t>(checksum));
    reader.close();
    return 0;
}

const testkit::RegisterChildHelper readerHelper{"ring-reader", ringReader};

// Set when this process's only acquirer, the writer, is inside its kernel
// wait step.
std::atomic<bool> writerWaits{false};

void noteWriterWait(CounterStep step) {
    if (step == CounterStep::acquireWaiting) writerWaits.store(true);
}

// The writer's side: the ring as the writer makes it, the reader at the other
// end.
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
    uint8_t* p = writer.firstSlot();
    for (uint64_t i = 0; i < records; ++i) {
        ASSERT_TRUE(acquireFreeSlot()) << "reader gone after " << i << " records";
        p[0] = ring::slotKindRecord;
        fillRecord(p + 1, recordSize, i);
        checksum = mix(checksum, p + 1, recordSize);
        p = writer.commit(p);
    }
    ASSERT_TRUE(acquireFreeSlot());
    writer.endInput(p);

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
    uint8_t* p = writer.firstSlot();
    for (int32_t i = 0; i < owned; ++i) {
        ASSERT_EQ(writer.takeSlot(0), ring::SlotWait::taken) << i;
        p[0] = ring::slotKindRecord;
        fillRecord(p + 1, recordSize, static_cast<uint64_t>(i));
        p = writer.commit(p);
    }
    EXPECT_EQ(writer.takeSlot(0), ring::SlotWait::timedOut);  // the ring is full for the writer

    CounterBlock* block = counterBlockAt(ring::freeCounterOffset);
    // The release comes once the writer is in its kernel wait step: one that
    // came as soon as it had counted itself a waiter could let it see the
    // units before it waits, and the wait below would not be certain.
    writerWaits.store(false);
    CrossProcessCounter::setStepHook(noteWriterWait);
    std::thread abortRelease([this] {
        const uint64_t start = platform::monotonicMillis();
        while (!writerWaits.load() && platform::monotonicMillis() - start < 10000)
            std::this_thread::yield();
        writer.wakeWriter(1000);
    });
    EXPECT_EQ(writer.takeSlot(platform::infiniteWait), ring::SlotWait::taken);
    abortRelease.join();
    CrossProcessCounter::setStepHook(nullptr);
    EXPECT_GE(writer.freeSlots().kernelWaits(), 1u);
    // The woken writer took a batch of the units with the one it waited for.
    EXPECT_EQ(block->available.load() + writer.freeSlotsInHand(), 999);
    EXPECT_EQ(block->waiters.load(), 0);

    // The end marker goes into the slot the woken acquire took.
    EXPECT_EQ(p, slot(static_cast<uint32_t>(owned)));
    writer.endInput(p);
    EXPECT_EQ(testkit::waitForChild(&peer), 0);
    EXPECT_EQ(ring::readStatistic(base, ring::recordsRead), owned);
}

}  // namespace
