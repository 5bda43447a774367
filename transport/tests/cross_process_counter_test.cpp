// The counter within one process: its shared block is plain memory here.
#include "transport/cross_process_counter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/named_event.h"
#include "platform/named_semaphore.h"
#include "platform/object_names.h"
#include "platform/tests/support/named_objects_fixture.h"
#include "platform/wait_result.h"

namespace {

#define EXPECT_TAKES(call) EXPECT_EQ(call, CounterWait::taken)
#define ASSERT_TAKES(call) ASSERT_EQ(call, CounterWait::taken)
#define EXPECT_TIMES_OUT(call) EXPECT_EQ(call, CounterWait::timedOut)

int32_t sharedValue(const std::atomic<int32_t>& field) { return field.load(); }

class CrossProcessCounterTest : public testkit::NamedObjectsTest {
protected:
    std::string base() const { return counterBase('S'); }
    CounterBlock block{{-7}, {-7}, {-7}};  // the creating counter sets every field
};

// Waits until the counter's acquirer is blocked, then releases.
// Set when the acquirer is inside its kernel wait step: a release before
// that point would let it take the units without waiting at all.
std::atomic<bool> acquirerWaits{false};

void noteKernelWait(CounterStep step) {
    if (step == CounterStep::acquireWaiting) acquirerWaits.store(true);
}

void releaseOnceWaiting(CrossProcessCounter* counter, int32_t n) {
    const uint64_t start = platform::monotonicMillis();
    while (!acquirerWaits.load() && platform::monotonicMillis() - start < 10000)
        std::this_thread::yield();
    counter->release(n);
}

TEST_F(CrossProcessCounterTest, CreationInitialisesTheBlock) {
    CrossProcessCounter counter = CrossProcessCounter::create(&block, base(), 42);
    ASSERT_TRUE(counter.isValid()) << counter.errorText();
    EXPECT_EQ(block.lockCount.load(), 0);
    EXPECT_EQ(block.available.load(), 42);
    EXPECT_EQ(block.waiters.load(), 0);
    counter.removeNames();
    counter.close();
    counter.close();
    EXPECT_FALSE(counter.isValid());
}

TEST_F(CrossProcessCounterTest, TakingMoreThanHeldTimesOutAndLeavesAllAsItWas) {
    CrossProcessCounter counter = CrossProcessCounter::create(&block, base(), 1);
    ASSERT_TRUE(counter.isValid());
    EXPECT_TIMES_OUT(counter.acquire(2, 0));
    EXPECT_EQ(block.available.load(), 1);
    EXPECT_EQ(block.waiters.load(), 0);
    EXPECT_EQ(block.lockCount.load(), 0);
    EXPECT_TIMES_OUT(counter.acquire(2, 20));
    EXPECT_EQ(block.available.load(), 1);
    EXPECT_EQ(block.waiters.load(), 0);
    EXPECT_TAKES(counter.acquire(1, 0));
    EXPECT_EQ(block.available.load(), 0);
    counter.removeNames();
}

TEST_F(CrossProcessCounterTest, UncontendedUseMakesNoKernelCall) {
    CrossProcessCounter counter = CrossProcessCounter::create(&block, base(), 3);
    ASSERT_TRUE(counter.isValid());
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TAKES(counter.acquire(1, platform::infiniteWait));
        counter.release(1);
    }
    counter.release(0);
    EXPECT_EQ(block.available.load(), 3);
    EXPECT_EQ(counter.kernelWaits(), 0u);
    EXPECT_EQ(counter.kernelSignals(), 0u);
    counter.removeNames();
}

// A peer of another build inside its counter lock may have looked at the
// value and not yet counted itself a waiter: the release signals it, and the
// event it leaves set ends the peer's wait at once.
TEST_F(CrossProcessCounterTest, AReleaseSignalsWhileAPeerHoldsTheLock) {
    CrossProcessCounter counter = CrossProcessCounter::create(&block, base(), 0);
    ASSERT_TRUE(counter.isValid());
    block.lockCount.store(1);
    counter.release(1);
    EXPECT_EQ(counter.kernelSignals(), 1u);
    block.lockCount.store(0);
    counter.release(1);
    EXPECT_EQ(counter.kernelSignals(), 1u) << "nobody inside the lock, nobody waiting";
    EXPECT_EQ(block.available.load(), 2);
    EXPECT_EQ(block.lockCount.load(), 0) << "the release never takes the lock";
    platform::NamedEvent peerEvent;
    ASSERT_TRUE(peerEvent.open(base() + "_Event", platform::OpenMode::openExisting, nullptr));
    EXPECT_EQ(peerEvent.wait(0), platform::WaitResult::signalled);
    counter.removeNames();
}

TEST_F(CrossProcessCounterTest, ReleasingNothingDoesNothing) {
    CrossProcessCounter counter = CrossProcessCounter::create(&block, base(), 5);
    ASSERT_TRUE(counter.isValid());
    counter.release(0);
    counter.release(-3);
    EXPECT_EQ(block.available.load(), 5);
    EXPECT_TIMES_OUT(counter.acquire(-1, 0));
    EXPECT_EQ(block.available.load(), 5);
    counter.removeNames();
}

TEST_F(CrossProcessCounterTest, AReleaseWakesABlockedAcquire) {
    CrossProcessCounter counter = CrossProcessCounter::create(&block, base(), 0);
    ASSERT_TRUE(counter.isValid());
    acquirerWaits.store(false);
    CrossProcessCounter::setStepHook(noteKernelWait);
    std::thread releaser(releaseOnceWaiting, &counter, 1000);
    EXPECT_TAKES(counter.acquire(1, platform::infiniteWait));
    releaser.join();
    CrossProcessCounter::setStepHook(nullptr);
    EXPECT_EQ(block.available.load(), 999);
    EXPECT_EQ(block.waiters.load(), 0);
    EXPECT_GE(counter.kernelWaits(), 1u);
    EXPECT_GE(counter.kernelSignals(), 1u);
    counter.removeNames();
}

TEST_F(CrossProcessCounterTest, ManyReleasersOneAcquirer) {
    constexpr int releasers = 8;
    constexpr int32_t perReleaser = 3000;
    CrossProcessCounter counter = CrossProcessCounter::create(&block, base(), 0);
    ASSERT_TRUE(counter.isValid());
    std::vector<std::thread> threads;
    for (int t = 0; t < releasers; ++t) {
        threads.emplace_back([&counter] {
            for (int32_t i = 0; i < perReleaser; ++i) counter.release(1);
        });
    }
    // Two units at a time, so that a wake-up often finds too few.
    for (int32_t taken = 0; taken < releasers * perReleaser; taken += 2)
        ASSERT_TAKES(counter.acquire(2, platform::infiniteWait));
    for (auto& t : threads) t.join();
    EXPECT_EQ(sharedValue(block.available), 0);
    EXPECT_EQ(sharedValue(block.waiters), 0);
    EXPECT_EQ(sharedValue(block.lockCount), 0);
    counter.removeNames();
}

// A sole releaser signals a sleeping acquirer once, and again only after a
// unit was taken since (the acquirer ran, and may sleep again), or after
// someone else's units could hide a take.
TEST_F(CrossProcessCounterTest, ASoleReleaserSignalsOncePerSleepOfTheAcquirer) {
    CrossProcessCounter counter = CrossProcessCounter::create(&block, base(), 0);
    ASSERT_TRUE(counter.isValid());
    counter.setSoleReleaser();
    block.waiters.store(1);  // an acquirer asleep in the kernel
    for (int i = 0; i < 5; ++i) counter.release(1);
    EXPECT_EQ(counter.kernelSignals(), 1u) << "the first signal is still pending";
    block.available.fetch_sub(5);  // it woke, took them all and sleeps again
    counter.release(1);
    EXPECT_EQ(counter.kernelSignals(), 2u);
    block.available.fetch_add(1);  // another party's units
    counter.release(1);
    EXPECT_EQ(counter.kernelSignals(), 3u);
    block.waiters.store(0);  // it woke and took one
    block.available.fetch_sub(1);
    counter.release(1);
    EXPECT_EQ(counter.kernelSignals(), 3u) << "nobody waits";
    block.lockCount.store(1);  // a peer inside its lock, never to leave
    counter.release(1);
    counter.release(1);
    EXPECT_EQ(counter.kernelSignals(), 4u);
    block.available.fetch_sub(1);
    counter.release(1);
    EXPECT_EQ(counter.kernelSignals(), 5u);
    block.lockCount.store(0);
    counter.removeNames();
}

// One unit at a time against an acquirer that blocks without spinning, so
// that it is asleep, waking or just awake at every kind of moment: no
// wake-up is lost.
TEST_F(CrossProcessCounterTest, ASoleReleaserLosesNoWakeUp) {
    constexpr int32_t units = 50000;
    CrossProcessCounter counter = CrossProcessCounter::create(&block, base(), 0);
    ASSERT_TRUE(counter.isValid());
    counter.setSoleReleaser();
    counter.setSpinBeforeWaiting(std::chrono::nanoseconds{0});
    std::thread releaser([&counter] {
        for (int32_t i = 0; i < units; ++i) {
            counter.release(1);
            if (i % 64 == 0) std::this_thread::yield();
        }
    });
    for (int32_t taken = 0; taken < units; ++taken)
        ASSERT_TAKES(counter.acquire(1, 10000)) << "after " << taken << " units";
    releaser.join();
    EXPECT_EQ(sharedValue(block.available), 0);
    EXPECT_EQ(sharedValue(block.waiters), 0);
    counter.removeNames();
}

TEST_F(CrossProcessCounterTest, AnOpenedCounterSharesTheValue) {
    CrossProcessCounter creator = CrossProcessCounter::create(&block, base(), 0);
    ASSERT_TRUE(creator.isValid());
    CrossProcessCounter opener =
        CrossProcessCounter::open(&block, base(), CrossProcessCounter::Names::remove);
    ASSERT_TRUE(opener.isValid()) << opener.errorText();
    EXPECT_EQ(block.available.load(), 0);  // opening leaves the block alone
    opener.release(2);
    EXPECT_TAKES(creator.acquire(2, 0));
    creator.removeNames();
}

TEST_F(CrossProcessCounterTest, CreationRefusesExistingNamesAndFeedsNothing) {
    CrossProcessCounter first = CrossProcessCounter::create(&block, base(), 3);
    ASSERT_TRUE(first.isValid());
    CrossProcessCounter second = CrossProcessCounter::create(&block, base(), 1000);
    EXPECT_FALSE(second.isValid());
    EXPECT_FALSE(second.errorText().empty());
    EXPECT_EQ(block.available.load(), 3);
    // The refused counter takes and gives nothing and removes no name.
    EXPECT_TIMES_OUT(second.acquire(1, 0));
    second.release(5);
    second.removeNames();
    EXPECT_EQ(block.available.load(), 3);
    CrossProcessCounter opener =
        CrossProcessCounter::open(&block, base(), CrossProcessCounter::Names::keep);
    EXPECT_TRUE(opener.isValid()) << opener.errorText();
    first.removeNames();
}

TEST_F(CrossProcessCounterTest, AFailedCreationLeavesNoNameOfItsOwn) {
    // Only the semaphore's name is taken: the event is made, then given up.
    platform::NamedSemaphore squatter;
    ASSERT_TRUE(squatter.open(base() + "_Mut", platform::OpenMode::createNew, 0, 10, nullptr));
    {
        CrossProcessCounter counter = CrossProcessCounter::create(&block, base(), 1);
        EXPECT_FALSE(counter.isValid());
        EXPECT_FALSE(counter.errorText().empty());
    }
    platform::NamedEvent event;
    EXPECT_FALSE(event.open(base() + "_Event", platform::OpenMode::openExisting, nullptr));
    squatter.removeName();
}

// A counter that let its kernel objects go, by closing them or by handing them
// to another counter, answers invalid at once: it takes nothing, not even with
// no time limit, and gives nothing, while the block keeps its units.
TEST_F(CrossProcessCounterTest, ACounterWithoutItsObjectsTakesAndGivesNothing) {
    struct Case {
        const char* name;
        // Leaves *gone without its objects; *kept, if it holds them, is valid.
        void (*make)(CounterBlock* block, const std::string& base, CrossProcessCounter* gone,
                     CrossProcessCounter* kept);
    };
    const Case cases[] = {
        {"closed",
         [](CounterBlock* b, const std::string& n, CrossProcessCounter* gone,
            CrossProcessCounter*) {
             *gone = CrossProcessCounter::create(b, n, 4);
             gone->removeNames();
             gone->close();
         }},
        {"moved from",
         [](CounterBlock* b, const std::string& n, CrossProcessCounter* gone,
            CrossProcessCounter* kept) {
             *gone = CrossProcessCounter::create(b, n, 4);
             *kept = std::move(*gone);
             kept->removeNames();
         }},
        {"moved from into a new counter",
         [](CounterBlock* b, const std::string& n, CrossProcessCounter* gone,
            CrossProcessCounter* kept) {
             *gone = CrossProcessCounter::create(b, n, 4);
             CrossProcessCounter taker(std::move(*gone));
             *kept = std::move(taker);
             kept->removeNames();
         }},
        {"an opener that closed",
         [](CounterBlock* b, const std::string& n, CrossProcessCounter* gone,
            CrossProcessCounter* kept) {
             *kept = CrossProcessCounter::create(b, n, 4);
             *gone = CrossProcessCounter::open(b, n, CrossProcessCounter::Names::remove);
             EXPECT_TRUE(gone->isValid());
             gone->close();
         }},
        {"given an empty counter",
         [](CounterBlock* b, const std::string& n, CrossProcessCounter* gone,
            CrossProcessCounter*) {
             *gone = CrossProcessCounter::create(b, n, 4);
             gone->removeNames();
             *gone = CrossProcessCounter();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CrossProcessCounter gone;
        CrossProcessCounter kept;
        c.make(&block, base(), &gone, &kept);
        EXPECT_FALSE(gone.isValid());
        EXPECT_TIMES_OUT(gone.acquire(1, 0));
        EXPECT_TIMES_OUT(gone.acquire(1, platform::infiniteWait));
        gone.release(3);
        EXPECT_EQ(block.available.load(), 4);
        EXPECT_EQ(block.waiters.load(), 0);
        EXPECT_EQ(gone.kernelWaits(), 0u);
        if (kept.isValid()) {
            // The objects live on in the counter that has them.
            EXPECT_TAKES(kept.acquire(4, 0));
            kept.release(1);
            EXPECT_EQ(block.available.load(), 1);
        }
    }
}

TEST_F(CrossProcessCounterTest, OpeningMissingNamesFails) {
    for (const auto names :
         {CrossProcessCounter::Names::keep, CrossProcessCounter::Names::remove}) {
        CrossProcessCounter counter = CrossProcessCounter::open(&block, base(), names);
        EXPECT_FALSE(counter.isValid());
        EXPECT_FALSE(counter.errorText().empty());
        EXPECT_TIMES_OUT(counter.acquire(1, 0));
        counter.release(1);
    }
    CrossProcessCounter noBlock = CrossProcessCounter::create(nullptr, base(), 1);
    EXPECT_FALSE(noBlock.isValid());
}

}  // namespace
