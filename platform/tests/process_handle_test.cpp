// Process handles and the host's job, with this test program started again as
// the child (see the helpers below).
#include "platform/process_handle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/host_job.h"
#include "platform/named_event.h"
#include "platform/object_names.h"
#include "platform/shared_mapping.h"
#include "platform/tests/support/named_objects_fixture.h"
#include "platform/tests/support/testkit.h"
#include "platform/wait_result.h"

namespace {

using platform::OpenMode;
using platform::ProcessHandle;
using platform::WaitResult;

// Ends at once with the code it is given.
int exitWith(const std::vector<std::string>& args) {
    return args.empty() ? 99 : std::stoi(args[0]);
}

constexpr uint32_t readyOffset = 8;

// Lives until the named event is set; with a mapping name, it first marks
// itself as waiting in that mapping.
int waitForEvent(const std::vector<std::string>& args) {
    platform::NamedEvent event;
    if (args.empty() || !event.open(args[0], OpenMode::openExisting, nullptr)) return 3;
    platform::SharedMapping mapping;
    if (args.size() > 1) {
        if (!mapping.open(args[1], 4096, OpenMode::openExisting, nullptr)) return 3;
        auto* view = static_cast<int32_t*>(mapping.mapView(nullptr));
        if (view == nullptr) return 3;
        __atomic_store_n(view + readyOffset / 4, 1, __ATOMIC_SEQ_CST);
    }
    return event.wait(platform::infiniteWait) == WaitResult::signalled ? 0 : 4;
}

// Tells whether our parent is the process whose id it is given.
int checkParent(const std::vector<std::string>& args) {
    return !args.empty() && platform::parentProcessId() == std::stoll(args[0]) ? 0 : 5;
}

// A stand-in host: makes a job, starts a child that would live until the
// event is set, adds it to the job, leaves its id in the mapping and ends.
int jobHost(const std::vector<std::string>& args) {
    if (args.size() != 2) return 6;
    platform::SharedMapping mapping;
    if (!mapping.open(args[1], 4096, OpenMode::openExisting, nullptr)) return 7;
    auto* view = static_cast<uint8_t*>(mapping.mapView(nullptr));
    void* job = platform::createHostJob();
    if (view == nullptr || job == nullptr) return 8;
    testkit::Child child;
    if (!testkit::startSelf({testkit::childArgument("wait-event"), args[0], args[1]}, true, &child,
                            nullptr))
        return 9;
    if (!platform::assignProcessToJob(job, child.pid)) return 10;
    std::memcpy(view, &child.pid, sizeof child.pid);
    // The child must be waiting, and not have ended on its own, before we go.
    const uint64_t start = platform::monotonicMillis();
    while (__atomic_load_n(reinterpret_cast<int32_t*>(view + readyOffset), __ATOMIC_SEQ_CST) == 0) {
        if (platform::monotonicMillis() - start > 30000) return 11;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Ending without closing the job: the job must act on its own.
    return 0;
}

const testkit::RegisterChildHelper helpers[] = {
    {"exit-with", exitWith},
    {"wait-event", waitForEvent},
    {"check-parent", checkParent},
    {"job-host", jobHost},
};

class ProcessHandleTest : public testkit::NamedObjectsTest {
protected:
    std::string eventName() const { return counterBase() + "_Event"; }
};

TEST_F(ProcessHandleTest, TheHandleOutlivesTheReapedChild) {
    testkit::Child child;
    std::string error;
    ASSERT_TRUE(
        testkit::startSelf({testkit::childArgument("exit-with"), "7"}, false, &child, &error))
        << error;
    const int64_t pid = child.pid;
    ProcessHandle handle;
    // The child cannot be gone yet: nobody has collected it.
    ASSERT_TRUE(handle.openPid(pid, &error)) << error;
    ProcessHandle copy = handle.duplicate(&error);
    ASSERT_TRUE(copy.isOpen()) << error;

    EXPECT_EQ(testkit::waitForChild(&child), 7);
    EXPECT_EQ(handle.wait(platform::infiniteWait), WaitResult::signalled);
    EXPECT_FALSE(handle.isAlive());
    handle.close();
    handle.close();
    EXPECT_FALSE(handle.isOpen());
    EXPECT_EQ(copy.wait(0), WaitResult::signalled);
    EXPECT_EQ(copy.wait(platform::infiniteWait), WaitResult::signalled);
}

TEST_F(ProcessHandleTest, ALivingChildTimesTheWaitOut) {
    platform::NamedEvent release;
    ASSERT_TRUE(release.open(eventName(), OpenMode::createNew, nullptr));
    testkit::Child child;
    std::string error;
    ASSERT_TRUE(testkit::startSelf({testkit::childArgument("wait-event"), eventName()}, false,
                                   &child, &error))
        << error;
    ProcessHandle handle;
    ASSERT_TRUE(handle.openPid(child.pid, &error)) << error;
    EXPECT_EQ(handle.wait(0), WaitResult::timedOut);
    EXPECT_EQ(handle.wait(20), WaitResult::timedOut);
    EXPECT_TRUE(handle.isAlive());
    EXPECT_TRUE(platform::processExists(child.pid));

    ProcessHandle moved(std::move(handle));
    EXPECT_FALSE(handle.isOpen());
    ASSERT_TRUE(release.set());
    EXPECT_EQ(moved.wait(platform::infiniteWait), WaitResult::signalled);
    EXPECT_EQ(testkit::waitForChild(&child), 0);
    release.removeName();
}

TEST_F(ProcessHandleTest, TheChildSeesUsAsItsParent) {
    testkit::Child child;
    ASSERT_TRUE(testkit::startSelf(
        {testkit::childArgument("check-parent"), std::to_string(platform::currentProcessId())},
        false, &child, nullptr));
    EXPECT_EQ(testkit::waitForChild(&child), 0);
}

TEST_F(ProcessHandleTest, IdsOfNoProcessAreRefused) {
    for (const int64_t pid : {int64_t{0}, int64_t{-1}, int64_t{1} << 40}) {
        ProcessHandle handle;
        std::string error;
        EXPECT_FALSE(handle.openPid(pid, &error)) << pid;
        EXPECT_FALSE(handle.isOpen());
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(platform::processExists(pid));
    }
    ProcessHandle closed;
    EXPECT_EQ(closed.wait(0), WaitResult::failed);
    EXPECT_FALSE(closed.isAlive());
    std::string error;
    EXPECT_FALSE(closed.duplicate(&error).isOpen());
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(platform::processExists(platform::currentProcessId()));
}

TEST_F(ProcessHandleTest, AChildInTheHostsJobEndsWithTheHost) {
    platform::NamedEvent release;
    platform::SharedMapping mapping;
    ASSERT_TRUE(release.open(eventName(), OpenMode::createNew, nullptr));
    ASSERT_TRUE(mapping.open(mappingName(), 4096, OpenMode::createNew, nullptr));
    auto* view = static_cast<uint8_t*>(mapping.mapView(nullptr));
    ASSERT_NE(view, nullptr);

    testkit::Child host;
    ASSERT_TRUE(testkit::startSelf({testkit::childArgument("job-host"), eventName(), mappingName()},
                                   false, &host, nullptr));
    ASSERT_EQ(testkit::waitForChild(&host), 0);
    EXPECT_EQ(__atomic_load_n(reinterpret_cast<int32_t*>(view + readyOffset), __ATOMIC_SEQ_CST), 1);
    int64_t pid = 0;
    std::memcpy(&pid, view, sizeof pid);
    ASSERT_GT(pid, 0);

    ProcessHandle orphan;
    // Already gone and collected, or still to be seen ending.
    if (orphan.openPid(pid, nullptr)) {
        const WaitResult ended = orphan.wait(30000);
        EXPECT_EQ(ended, WaitResult::signalled);
        if (ended != WaitResult::signalled) release.set();
    }
    release.removeName();
    mapping.removeName();
}

TEST(JobTest, AssignmentNeedsAJobAndAProcess) {
    void* job = platform::createHostJob();
    ASSERT_NE(job, nullptr);
    EXPECT_FALSE(platform::assignProcessToJob(nullptr, platform::currentProcessId()));
    EXPECT_FALSE(platform::assignProcessToJob(job, -1));
    platform::closeHostJob(job);
    platform::closeHostJob(nullptr);
}

}  // namespace
