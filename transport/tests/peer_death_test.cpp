// A party that dies at any step inside a counter operation: the other party's
// operations on that counter still end, and the units the dead party gave are
// still there. The peer is this test program started again; a step hook ends
// it at the chosen step as abruptly as a kill would, without any clean-up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "platform/object_names.h"
#include "platform/shared_mapping.h"
#include "platform/tests/support/testkit.h"
#include "platform/wait_result.h"
#include "transport/cross_process_counter.h"
#include "transport/tests/support/ring_owner_fixture.h"

namespace {

constexpr int diedAtStep = 77;
constexpr uint32_t sliceMs = 250;
// Slices the surviving acquirer waits at most before the test gives up.
constexpr int patientSlices = 120;

CounterStep chosenStep;

void dieAtChosenStep(CounterStep step) {
    if (step == chosenStep) std::_Exit(diedAtStep);
}

// args: mapping name, size, counter offset, "acquire" or "release", step.
int counterPeer(const std::vector<std::string>& args) {
    if (args.size() != 5) return 40;
    platform::SharedMapping mapping;
    if (!mapping.open(args[0], static_cast<uint32_t>(std::stoul(args[1])),
                      platform::OpenMode::openExisting, nullptr))
        return 41;
    auto* base = static_cast<uint8_t*>(mapping.mapView(nullptr));
    if (base == nullptr) return 42;
    const uint32_t offset = static_cast<uint32_t>(std::stoul(args[2]));
    auto* block = reinterpret_cast<CounterBlock*>(base + offset);
    const std::string counterName = offset == ring::freeCounterOffset
                                        ? ring::freeCounterBaseName(args[0])
                                        : ring::filledCounterBaseName(args[0]);
    CrossProcessCounter counter =
        CrossProcessCounter::open(block, counterName, CrossProcessCounter::Names::keep);
    if (!counter.isValid()) return 43;
    chosenStep = static_cast<CounterStep>(std::stoi(args[4]));
    CrossProcessCounter::setStepHook(dieAtChosenStep);
    if (args[3] == "acquire") {
        counter.acquire(1, platform::infiniteWait);
    } else {
        // A signal is only sent to a waiting acquirer: wait for it to wait.
        if (chosenStep == CounterStep::releaseSignalling)
            while (block->waiters.load() == 0) std::this_thread::yield();
        counter.release(1);
    }
    return 44;  // the step was never reached
}

const testkit::RegisterChildHelper peerHelper{"counter-peer", counterPeer};

struct DeathCase {
    const char* name;
    CounterStep step;
    bool peerAcquires;    // else the peer releases and this process acquires
    int32_t unitsBefore;  // what the counter holds when the peer starts
};

void PrintTo(const DeathCase& c, std::ostream* os) { *os << c.name; }

class PeerDeath : public testkit::RingOwnerTest, public ::testing::WithParamInterface<DeathCase> {
protected:
    CounterBlock* block() const { return counterBlockAt(ring::filledCounterOffset); }
    CrossProcessCounter& counter() { return writer.filledSlots(); }
};

TEST_P(PeerDeath, LeavesACounterThatTheOtherPartyGoesOnUsing) {
    const DeathCase& c = GetParam();
    ASSERT_TRUE(createRing(100));
    counter().release(c.unitsBefore);
    ASSERT_TRUE(startPeer(
        {testkit::childArgument("counter-peer"), mappingName(),
         std::to_string(geometry.mappingSize), std::to_string(ring::filledCounterOffset),
         c.peerAcquires ? "acquire" : "release", std::to_string(static_cast<int>(c.step))}));
    if (c.peerAcquires) {
        EXPECT_EQ(testkit::waitForChild(&peer), diedAtStep);
        // What a writer does next: records and an abort's release. Both end.
        counter().release(1);
        counter().release(1000);
        EXPECT_EQ(block()->available.load(), c.unitsBefore + 1001);
    } else {
        // This process acquires, in slices, as the writer and the companion
        // library do; the units the peer added before it died are there.
        int slices = 0;
        while (counter().acquire(1, sliceMs) == CounterWait::timedOut && ++slices < patientSlices) {
        }
        EXPECT_LT(slices, patientSlices) << "the units of the dead releaser never came";
        EXPECT_EQ(testkit::waitForChild(&peer), diedAtStep);
        EXPECT_EQ(block()->waiters.load(), 0);
        EXPECT_EQ(counter().acquire(1, 0), CounterWait::timedOut);
        counter().release(2);
        EXPECT_EQ(counter().acquire(2, sliceMs), CounterWait::taken);
    }
    EXPECT_EQ(block()->lockCount.load(), 0) << "nobody ever holds a lock";
}

INSTANTIATE_TEST_SUITE_P(
    Steps, PeerDeath,
    ::testing::Values(DeathCase{"AcquirerRegisteredAsWaiter", CounterStep::acquireRegistered, true,
                                0},
                      DeathCase{"AcquirerWaitingInTheKernel", CounterStep::acquireWaiting, true, 0},
                      DeathCase{"AcquirerAboutToTake", CounterStep::acquireTaking, true, 1},
                      DeathCase{"ReleaserAfterAdding", CounterStep::releaseAdded, false, 0},
                      DeathCase{"ReleaserAboutToSignal", CounterStep::releaseSignalling, false, 0}),
    [](const ::testing::TestParamInfo<DeathCase>& info) { return info.param.name; });

}  // namespace
