// Named objects go with the process that made them, however it ends: Windows
// does this itself, POSIX needs the OS layer's help.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/wait_result.h"
#include "platform/object_names.h"
#include "platform/shared_mapping.h"
#include "platform/named_event.h"
#include "platform/named_semaphore.h"
#include "platform/tests/support/named_objects_fixture.h"
#include "platform/tests/support/testkit.h"

namespace {

using platform::OpenMode;

// Makes a mapping, an event and a semaphore under the names it is given,
// sets the parent's event and lives until it is killed.
int createAndHang(const std::vector<std::string>& args) {
    if (args.size() != 4) return 2;
    platform::SharedMapping mapping;
    platform::NamedEvent event;
    platform::NamedSemaphore semaphore;
    platform::NamedEvent ready;
    if (!mapping.open(args[1], 4096, OpenMode::createNew, nullptr) ||
        !event.open(args[2], OpenMode::createNew, nullptr) ||
        !semaphore.open(args[3], OpenMode::createNew, 0, 10, nullptr) ||
        !ready.open(args[0], OpenMode::openExisting, nullptr) || !ready.set())
        return 3;
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}
const testkit::RegisterChildHelper registerCreateAndHang("create-and-hang", createAndHang);

class CreatorDeath : public testkit::NamedObjectsTest {};

TEST_F(CreatorDeath, NamesGoWithAKilledCreator) {
    platform::NamedEvent ready;
    const std::string readyName = counterBase('R') + "_Event";
    ASSERT_TRUE(ready.open(readyName, OpenMode::createNew, nullptr));
    const std::string mapping = mappingName();
    const std::string event = counterBase('S') + "_Event";
    const std::string semaphore = counterBase('S') + "_Mut";
    testkit::Child child;
    std::string error;
    ASSERT_TRUE(testkit::startSelf({testkit::childArgument("create-and-hang"), readyName, mapping, event, semaphore},
                                   false, &child, &error))
        << error;
    ASSERT_EQ(ready.wait(10000), platform::WaitResult::signalled);
    testkit::killChild(&child);

    auto gone = [&] {
        platform::SharedMapping m;
        platform::NamedEvent e;
        platform::NamedSemaphore s;
        return !m.open(mapping, 4096, OpenMode::openExisting, nullptr) &&
               !e.open(event, OpenMode::openExisting, nullptr) &&
               !s.open(semaphore, OpenMode::openExisting, 0, 10, nullptr);
    };
    bool allGone = false;
    for (int i = 0; i < 200 && !(allGone = gone()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(allGone) << "a name outlived the process that made it";
    ready.removeName();
}

}  // namespace
