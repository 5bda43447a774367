#include "platform/named_event.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/object_names.h"
#include "platform/tests/support/named_objects_fixture.h"
#include "platform/wait_result.h"

namespace {

using platform::NamedEvent;
using platform::OpenMode;
using platform::WaitResult;

class NamedEventTest : public testkit::NamedObjectsTest {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(event.open(counterBase() + "_Event", OpenMode::createNew, &error)) << error;
    }
    void TearDown() override {
        event.removeName();
        event.close();
        testkit::NamedObjectsTest::TearDown();
    }
    NamedEvent event;
};

TEST_F(NamedEventTest, StartsUnsignalled) { EXPECT_EQ(event.wait(0), WaitResult::timedOut); }

TEST_F(NamedEventTest, OneWaitConsumesTheSignal) {
    ASSERT_TRUE(event.set());
    EXPECT_EQ(event.wait(0), WaitResult::signalled);
    EXPECT_EQ(event.wait(0), WaitResult::timedOut);
}

TEST_F(NamedEventTest, SettingASignalledEventAddsNothing) {
    ASSERT_TRUE(event.set());
    ASSERT_TRUE(event.set());
    EXPECT_EQ(event.wait(0), WaitResult::signalled);
    EXPECT_EQ(event.wait(0), WaitResult::timedOut);
}

TEST_F(NamedEventTest, TheSignalKeepsUntilAWaitComes) {
    ASSERT_TRUE(event.set());
    EXPECT_EQ(event.wait(platform::infiniteWait), WaitResult::signalled);
}

TEST_F(NamedEventTest, ATimedWaitEndsWithoutASignal) {
    EXPECT_EQ(event.wait(30), WaitResult::timedOut);
}

TEST_F(NamedEventTest, TheSignalCrossesHandles) {
    NamedEvent other;
    std::string error;
    ASSERT_TRUE(other.open(counterBase() + "_Event", OpenMode::openExisting, &error)) << error;
    ASSERT_TRUE(other.set());
    EXPECT_EQ(event.wait(0), WaitResult::signalled);
}

TEST_F(NamedEventTest, ASetWakesAWaitingThread) {
    WaitResult result = WaitResult::failed;
    std::thread waiter([&] { result = event.wait(platform::infiniteWait); });
    ASSERT_TRUE(event.set());
    waiter.join();
    EXPECT_EQ(result, WaitResult::signalled);
}

TEST_F(NamedEventTest, AClosedEventFails) {
    NamedEvent closed;
    EXPECT_FALSE(closed.set());
    EXPECT_EQ(closed.wait(0), WaitResult::failed);
}

}  // namespace
