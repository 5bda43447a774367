// A writer allowed to hold records back hands them over a batch at a time,
// in one release each, and never keeps one from a reader that may be waiting:
// the batch goes when it is full, when the owner says its input pauses,
// before the writer would wait for a free slot, with the end marker, and at
// once while the reader waits.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <thread>

#include "platform/clock.h"
#include "platform/wait_result.h"
#include "transport/ring_reader.h"
#include "transport/shared_ring_layout.h"
#include "transport/tests/support/ring_owner_fixture.h"

namespace {

constexpr int32_t batch = ring::RingWriter::filledSlotsHandedOverAtOnce;

// What ends a run of commits.
enum class Then { nothing, inputPauses, endMarker, writerWouldWait };

struct HandOverCase {
    const char* name;
    bool heldBack;             // holdBackRecords(true)
    int32_t memoryBufferSize;  // 0: eleven slots, six of them the writer's
    int32_t records;           // committed
    Then then;
    int32_t handedOver;  // units on the filled-slot counter afterwards
    uint64_t releases;   // hand-overs (locked instructions) they cost
};

const HandOverCase handOverCases[] = {
    {"OneByOneWithoutTheOwnersWord", false, 1, 5, Then::nothing, 5, 5},
    {"HeldWhileTheBatchFills", true, 1, batch - 1, Then::nothing, 0, 0},
    {"AFullBatchGoesInOneRelease", true, 1, batch, Then::nothing, batch, 1},
    {"TwoBatchesAndSomeHeld", true, 1, 2 * batch + 3, Then::nothing, 2 * batch, 2},
    {"APauseOfTheInputHandsOverWhatIsHeld", true, 1, 3, Then::inputPauses, 3, 1},
    {"APauseWithNothingHeldReleasesNothing", true, 1, batch, Then::inputPauses, batch, 1},
    {"TheEndMarkerTakesTheHeldAlong", true, 1, 5, Then::endMarker, 6, 1},
    {"AWriterThatWouldWaitHandsOverFirst", true, 0, 6, Then::writerWouldWait, 6, 1},
};

void PrintTo(const HandOverCase& c, std::ostream* os) { *os << c.name; }

class WriterHandsOverTest : public testkit::RingOwnerTest,
                            public ::testing::WithParamInterface<HandOverCase> {};

TEST_P(WriterHandsOverTest, HandsOverABatchAtATimeAndWhatIsHeldWhenAsked) {
    const HandOverCase& c = GetParam();
    ASSERT_TRUE(createRing(31, c.memoryBufferSize));
    writer.holdBackRecords(c.heldBack);
    const CounterBlock* filled = counterBlockAt(ring::filledCounterOffset);
    uint8_t* p = writer.firstSlot();
    for (int32_t i = 0; i < c.records; ++i) {
        ASSERT_EQ(writer.takeSlot(0), ring::SlotWait::taken) << i;
        p[0] = ring::slotKindRecord;
        std::memcpy(p + 1, &i, sizeof i);
        p = writer.commit(p);
    }
    switch (c.then) {
        case Then::nothing:
            break;
        case Then::inputPauses:
            writer.handOverHeld();
            break;
        case Then::endMarker:
            ASSERT_EQ(writer.takeSlot(0), ring::SlotWait::taken);
            writer.endInput(p);
            break;
        case Then::writerWouldWait:
            // The writer's whole share is written: no slot comes back before
            // the reader has these records.
            EXPECT_EQ(writer.takeSlot(0), ring::SlotWait::timedOut);
            break;
    }
    EXPECT_EQ(filled->available.load(), c.handedOver);
    EXPECT_EQ(writer.handOvers(), c.releases);
    const int32_t endMarker = c.then == Then::endMarker ? 1 : 0;
    EXPECT_EQ(writer.recordsHeldBack(), c.records + endMarker - c.handedOver);
    EXPECT_EQ(filled->waiters.load(), 0);

    // What was handed over is every record from the first, in ring order.
    ring::RingReader reader;
    ASSERT_TRUE(reader.open(mappingName(), geometry.mappingSize, nullptr));
    for (int32_t i = 0; i < c.handedOver - endMarker; ++i) {
        const uint8_t* slot = nullptr;
        ASSERT_EQ(reader.nextSlot(0, &slot), ring::SlotWait::taken) << i;
        int32_t index = -1;
        std::memcpy(&index, slot + 1, sizeof index);
        EXPECT_EQ(index, i);
        reader.doneWithSlot();
    }
    const uint8_t* last = nullptr;
    if (endMarker == 1) {
        ASSERT_EQ(reader.nextSlot(0, &last), ring::SlotWait::taken);
        EXPECT_EQ(last[0], ring::slotKindEnd);
    } else {
        EXPECT_EQ(reader.nextSlot(0, &last), ring::SlotWait::timedOut)
            << "nothing more handed over";
    }
    reader.close();
}

INSTANTIATE_TEST_SUITE_P(Cases, WriterHandsOverTest, ::testing::ValuesIn(handOverCases),
                         [](const ::testing::TestParamInfo<HandOverCase>& info) {
                             return info.param.name;
                         });

// Set once the reader, this process's only acquirer of filled slots here, is
// in its kernel wait.
std::atomic<bool> readerSleeps{false};

void noteReaderSleep(CounterStep step) {
    if (step == CounterStep::acquireWaiting) readerSleeps.store(true);
}

class WaitingReaderTest : public testkit::RingOwnerTest {};

// The reader sleeps for a record; the writer, which may hold a batch back,
// hands the first record it commits over at once, and the reader wakes with
// it. Then the reader is busy (not waiting) and the next records are held.
TEST_F(WaitingReaderTest, ASleepingReaderGetsTheNextRecordAtOnce) {
    ASSERT_TRUE(createRing(31, 1));
    writer.holdBackRecords(true);
    ring::RingReader reader;
    ASSERT_TRUE(reader.open(mappingName(), geometry.mappingSize, nullptr));

    readerSleeps.store(false);
    CrossProcessCounter::setStepHook(noteReaderSleep);
    std::atomic<int32_t> got{-1};
    std::thread sleeper([&] {
        const uint8_t* slot = nullptr;
        // Without a limit: a record held back from a sleeping reader would
        // leave this test hanging, not passing.
        if (reader.nextSlot(platform::infiniteWait, &slot) == ring::SlotWait::taken) {
            int32_t index = -1;
            std::memcpy(&index, slot + 1, sizeof index);
            got.store(index);
        }
    });
    const uint64_t start = platform::monotonicMillis();
    while (!readerSleeps.load() && platform::monotonicMillis() - start < 10000)
        std::this_thread::yield();
    const bool slept = readerSleeps.load();
    CrossProcessCounter::setStepHook(nullptr);

    uint8_t* p = writer.firstSlot();
    ASSERT_EQ(writer.takeSlot(0), ring::SlotWait::taken);
    p[0] = ring::slotKindRecord;
    const int32_t first = 41;
    std::memcpy(p + 1, &first, sizeof first);
    p = writer.commit(p);
    // Should the reader never have gone to sleep, it is let go all the same.
    if (!slept) writer.handOverHeld();
    sleeper.join();
    ASSERT_TRUE(slept);
    EXPECT_EQ(got.load(), first);
    EXPECT_EQ(writer.handOvers(), 1u);

    // The reader is away now: the next records wait for their batch.
    const CounterBlock* filled = counterBlockAt(ring::filledCounterOffset);
    ASSERT_EQ(filled->waiters.load(), 0);
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(writer.takeSlot(0), ring::SlotWait::taken);
        p[0] = ring::slotKindRecord;
        p = writer.commit(p);
    }
    EXPECT_EQ(writer.recordsHeldBack(), 3);
    EXPECT_EQ(filled->available.load(), 0);
    reader.close();
}

}  // namespace
