// The writer takes the free slots there are in one go and hands them out one
// by one: one locked instruction on the free-slot counter per batch, never
// more slots than the counter gave, and the counter's units plus the ones in
// hand always the writer's whole share.
#include <gtest/gtest.h>

#include <cstdint>

#include "transport/shared_ring_layout.h"
#include "transport/tests/support/ring_owner_fixture.h"

namespace {

struct TakeCase {
    const char* name;
    int32_t recordSize;
    int32_t memoryBufferSize;
    int32_t records;  // slots taken and handed over
    uint64_t takes;   // takes from the counter they cost
    int32_t inHand;   // free slots taken and not handed out yet
};

constexpr int32_t batch = ring::RingWriter::freeSlotsTakenAtOnce;

const TakeCase takeCases[] = {
    {"OneRecord", 31, 1, 1, 1, batch - 1},
    {"ThreeBatchesAndOneMore", 31, 1, 3 * batch + 1, 4, batch - 1},
    {"SmallestRingWholeShare", 31, 0, 6, 1, 0},
};

class WriterTakesTest : public testkit::RingOwnerTest,
                        public ::testing::WithParamInterface<TakeCase> {};

TEST_P(WriterTakesTest, TakesFreeSlotsABatchAtATime) {
    const TakeCase& c = GetParam();
    ASSERT_TRUE(createRing(c.recordSize, c.memoryBufferSize));
    const CounterBlock* free = counterBlockAt(ring::freeCounterOffset);
    const CounterBlock* filled = counterBlockAt(ring::filledCounterOffset);
    uint8_t* p = writer.firstSlot();
    for (int32_t i = 0; i < c.records; ++i) {
        ASSERT_EQ(writer.takeSlot(0), ring::SlotWait::taken) << i;
        p[0] = ring::slotKindRecord;
        p = writer.commit(p);
    }
    EXPECT_EQ(writer.freeSlotTakes(), c.takes);
    EXPECT_EQ(writer.freeSlotsInHand(), c.inHand);
    EXPECT_EQ(free->available.load() + writer.freeSlotsInHand() + c.records, geometry.initialFree);
    // Every record is handed over as it is written.
    EXPECT_EQ(filled->available.load(), c.records);
    EXPECT_EQ(free->waiters.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriterTakesTest, ::testing::ValuesIn(takeCases),
                         [](const ::testing::TestParamInfo<TakeCase>& info) {
                             return info.param.name;
                         });

class WriterGivenBackTest : public testkit::RingOwnerTest {};

// A full ring for the writer; the reader gives three back while the writer
// waits, and the writer takes them with the one it waited for.
TEST_F(WriterGivenBackTest, SlotsGivenBackAreTakenTogether) {
    ASSERT_TRUE(createRing(31, 0));
    CounterBlock* free = counterBlockAt(ring::freeCounterOffset);
    uint8_t* p = writer.firstSlot();
    for (int32_t i = 0; i < geometry.initialFree; ++i) {
        ASSERT_EQ(writer.takeSlot(0), ring::SlotWait::taken) << i;
        p = writer.commit(p);
    }
    EXPECT_EQ(writer.takeSlot(0), ring::SlotWait::timedOut);
    // As a reader gives slots back: one release per slot.
    CrossProcessCounter reader =
        CrossProcessCounter::open(free, counterBase('S'), CrossProcessCounter::Names::keep);
    ASSERT_TRUE(reader.isValid()) << reader.errorText();
    for (int k = 0; k < 3; ++k) reader.release(1);
    const uint64_t takesBefore = writer.freeSlotTakes();
    for (int k = 0; k < 3; ++k) EXPECT_EQ(writer.takeSlot(0), ring::SlotWait::taken) << k;
    EXPECT_EQ(writer.freeSlotTakes(), takesBefore + 1);
    EXPECT_EQ(writer.takeSlot(0), ring::SlotWait::timedOut);
    EXPECT_EQ(free->available.load(), 0);
    reader.close();
}

}  // namespace
