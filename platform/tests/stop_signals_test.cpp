// The stop-signal watcher as an owner: one watcher at a time per process, so
// whether another one can start tells which object holds the signals.
#include "platform/stop_signals.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using platform::StopSignalWatcher;

bool startOne(StopSignalWatcher& watcher, std::string* error) {
    return watcher.start([](int) {}, error);
}

TEST(StopSignalWatcher, TheSignalsGoWithTheMoveAndAreReleasedByTheirLastOwner) {
    std::string error;
    StopSignalWatcher first;
    ASSERT_TRUE(startOne(first, &error)) << error;
    EXPECT_EQ(first.exitStatus(), 0);

    StopSignalWatcher second(std::move(first));
    first.close();  // moved from: holds nothing to release
    StopSignalWatcher probe;
    EXPECT_FALSE(startOne(probe, &error));
    EXPECT_EQ(error, "another stop signal watcher is running");

    {
        StopSignalWatcher third;
        third = std::move(second);
        second.close();
        EXPECT_FALSE(startOne(probe, &error));
        EXPECT_EQ(third.exitStatus(), 0);
    }  // the last owner goes and takes the signals' handling with it

    EXPECT_TRUE(startOne(probe, &error)) << error;
    probe.close();
}

TEST(StopSignalWatcher, MovingOntoARunningWatcherClosesItFirst) {
    std::string error;
    StopSignalWatcher running;
    ASSERT_TRUE(startOne(running, &error)) << error;
    running = StopSignalWatcher();
    StopSignalWatcher probe;
    EXPECT_TRUE(startOne(probe, &error)) << error;
}

}  // namespace
