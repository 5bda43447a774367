// How long the reader looks for a batch to gather before it takes what is
// there: never once nothing more can come. Counted in looks, not in time.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>

#include "platform/clock.h"
#include "platform/wait_result.h"
#include "transport/ring_reader.h"
#include "transport/shared_ring_layout.h"
#include "transport/tests/support/ring_owner_fixture.h"

namespace {

struct GatherCase {
    const char* name;
    int32_t recordSize;
    int32_t memoryBufferSize;
    // Records handed over before the reader looks; -1: the writer's whole
    // share of the ring (N - 5).
    int32_t handedOver;
    // Whether the reader should look again for more: only while more can
    // still come.
    bool waitsForMore;
};

const GatherCase gatherCases[] = {
    // Eleven slots: the writer may own six, fewer than a batch.
    {"SmallestRingFullForTheWriter", 31, 0, -1, false},
    {"SmallestRingOneSlotShortOfFull", 31, 0, 5, true},
    {"WideRecordsElevenSlotsFull", 200000, 1, -1, false},
    {"LargeRingAWholeBatch", 31, 1, ring::RingReader::gatherBatch, false},
    {"LargeRingFewRecords", 31, 1, 3, true},
};

class ReaderGatherTest : public testkit::RingOwnerTest,
                         public ::testing::WithParamInterface<GatherCase> {};

TEST_P(ReaderGatherTest, LooksForMoreOnlyWhileMoreCanCome) {
    const GatherCase& c = GetParam();
    ASSERT_TRUE(createRing(c.recordSize, c.memoryBufferSize));
    const int32_t records = c.handedOver < 0 ? geometry.initialFree : c.handedOver;
    uint8_t* p = writer.firstSlot();
    for (int32_t i = 0; i < records; ++i) {
        ASSERT_EQ(writer.takeSlot(0), ring::SlotWait::taken) << i;
        p[0] = ring::slotKindRecord;
        std::memcpy(p + 1, &i, sizeof i);
        p = writer.commit(p);
    }

    ring::RingReader reader;
    ASSERT_TRUE(reader.open(mappingName(), geometry.mappingSize, nullptr));
    // Every record handed over is read in one take, in ring order.
    for (int32_t i = 0; i < records; ++i) {
        const uint8_t* slot = nullptr;
        ASSERT_EQ(reader.nextSlot(0, &slot), ring::SlotWait::taken) << i;
        int32_t index = -1;
        std::memcpy(&index, slot + 1, sizeof index);
        EXPECT_EQ(index, i);
        if (i == 0) {
            EXPECT_EQ(reader.gatherLooksMade(),
                      c.waitsForMore ? static_cast<uint64_t>(ring::RingReader::gatherLooks) : 0u);
        }
        reader.doneWithSlot();
    }
    EXPECT_EQ(reader.gatherLooksMade(),
              c.waitsForMore ? static_cast<uint64_t>(ring::RingReader::gatherLooks) : 0u)
        << "one take for all of them";
    reader.close();
}

INSTANTIATE_TEST_SUITE_P(Cases, ReaderGatherTest, ::testing::ValuesIn(gatherCases),
                         [](const ::testing::TestParamInfo<GatherCase>& info) {
                             return info.param.name;
                         });

// Set once the writer, this process's only acquirer of free slots, is in
// its kernel wait.
std::atomic<bool> writerSleeps{false};

void noteWriterSleep(CounterStep step) {
    if (step == CounterStep::acquireWaiting) writerSleeps.store(true);
}

class ReaderGiveBackTest : public testkit::RingOwnerTest {};

// The writer sleeps on a ring full for it; the reader takes all six records
// at once and reads them. Giving each slot back as it is read would wake the
// writer six times; it is woken once, when the last is read, and takes all six.
TEST_F(ReaderGiveBackTest, ASleepingWriterIsWokenOnceForTheRecordsInHand) {
    ASSERT_TRUE(createRing(31, 0));
    const int32_t share = geometry.initialFree;
    uint8_t* p = writer.firstSlot();
    for (int32_t i = 0; i < share; ++i) {
        ASSERT_EQ(writer.takeSlot(0), ring::SlotWait::taken) << i;
        p[0] = ring::slotKindRecord;
        p = writer.commit(p);
    }
    ring::RingReader reader;
    ASSERT_TRUE(reader.open(mappingName(), geometry.mappingSize, nullptr));

    writerSleeps.store(false);
    CrossProcessCounter::setStepHook(noteWriterSleep);
    std::atomic<bool> woken{false};
    std::thread sleeper([&] {
        EXPECT_EQ(writer.takeSlot(platform::infiniteWait), ring::SlotWait::taken);
        woken.store(true);
    });
    const uint64_t start = platform::monotonicMillis();
    while (!writerSleeps.load() && platform::monotonicMillis() - start < 10000)
        std::this_thread::yield();
    ASSERT_TRUE(writerSleeps.load());

    const CounterBlock* free = counterBlockAt(ring::freeCounterOffset);
    for (int32_t i = 0; i < share; ++i) {
        const uint8_t* slot = nullptr;
        ASSERT_EQ(reader.nextSlot(0, &slot), ring::SlotWait::taken) << i;
        reader.doneWithSlot();
        if (i + 1 < share) {
            EXPECT_EQ(free->available.load(), 0) << "given back before the last";
        }
    }
    sleeper.join();
    CrossProcessCounter::setStepHook(nullptr);
    EXPECT_TRUE(woken.load());
    EXPECT_EQ(reader.kernelSignals(), 1u);
    // The woken writer took the slot it waited for and the other five.
    EXPECT_EQ(writer.freeSlotsInHand(), share - 1);
    reader.close();
}

}  // namespace
