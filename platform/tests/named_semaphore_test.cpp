#include "platform/named_semaphore.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/object_names.h"
#include "platform/tests/support/named_objects_fixture.h"
#include "platform/wait_result.h"

namespace {

using platform::NamedSemaphore;
using platform::OpenMode;
using platform::WaitResult;

class NamedSemaphoreTest : public testkit::NamedObjectsTest {
protected:
    std::string name() const { return counterBase() + "_Mut"; }
};

TEST_F(NamedSemaphoreTest, TheInitialCountCanBeTaken) {
    NamedSemaphore sem;
    ASSERT_TRUE(sem.open(name(), OpenMode::createNew, 2, 3, nullptr));
    EXPECT_EQ(sem.wait(0), WaitResult::signalled);
    EXPECT_EQ(sem.wait(platform::infiniteWait), WaitResult::signalled);
    EXPECT_EQ(sem.wait(0), WaitResult::timedOut);
    EXPECT_EQ(sem.wait(20), WaitResult::timedOut);
    sem.removeName();
}

TEST_F(NamedSemaphoreTest, ReleaseStopsAtTheMaximum) {
    NamedSemaphore sem;
    ASSERT_TRUE(sem.open(name(), OpenMode::createNew, 0, 2, nullptr));
    EXPECT_TRUE(sem.release());
    EXPECT_TRUE(sem.release());
    EXPECT_FALSE(sem.release());
    EXPECT_EQ(sem.wait(0), WaitResult::signalled);
    EXPECT_EQ(sem.wait(0), WaitResult::signalled);
    EXPECT_EQ(sem.wait(0), WaitResult::timedOut);
    EXPECT_TRUE(sem.release());
    sem.removeName();
}

TEST_F(NamedSemaphoreTest, HandlesShareOneCount) {
    NamedSemaphore creator, opener;
    ASSERT_TRUE(creator.open(name(), OpenMode::createNew, 0, 10, nullptr));
    std::string error;
    ASSERT_TRUE(opener.open(name(), OpenMode::openExisting, 0, 10, &error)) << error;
    EXPECT_TRUE(opener.release());
    EXPECT_EQ(creator.wait(0), WaitResult::signalled);
    EXPECT_EQ(opener.wait(0), WaitResult::timedOut);
    creator.removeName();
}

TEST_F(NamedSemaphoreTest, CountsThatMakeNoSemaphoreAreRefused) {
    struct Row {
        const char* what;
        int32_t initial;
        int32_t maximum;
    };
    const Row rows[] = {
        {"negative initial", -1, 10},
        {"initial above maximum", 11, 10},
        {"zero maximum", 0, 0},
        {"negative maximum", 0, -5},
    };
    for (const Row& row : rows) {
        NamedSemaphore sem;
        std::string error;
        EXPECT_FALSE(sem.open(name(), OpenMode::createNew, row.initial, row.maximum, &error))
            << row.what;
        EXPECT_FALSE(sem.isOpen()) << row.what;
        EXPECT_FALSE(error.empty()) << row.what;
    }
}

TEST_F(NamedSemaphoreTest, AClosedSemaphoreFails) {
    NamedSemaphore closed;
    EXPECT_FALSE(closed.release());
    EXPECT_EQ(closed.wait(0), WaitResult::failed);
}

}  // namespace
