// Named objects go with the process that made them, however it ends: Windows
// does this itself, POSIX needs the OS layer's help.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#ifndef _WIN32
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "platform/named_event.h"
#include "platform/named_semaphore.h"
#include "platform/object_names.h"
#include "platform/shared_mapping.h"
#include "platform/tests/support/named_objects_fixture.h"
#include "platform/tests/support/testkit.h"
#include "platform/wait_result.h"

namespace {

using platform::OpenMode;

// True when none of the three names opens any more.
bool noneOpens(const std::string& mapping, const std::string& event, const std::string& semaphore) {
    platform::SharedMapping m;
    platform::NamedEvent e;
    platform::NamedSemaphore s;
    return !m.open(mapping, 4096, OpenMode::openExisting, nullptr) &&
           !e.open(event, OpenMode::openExisting, nullptr) &&
           !s.open(semaphore, OpenMode::openExisting, 0, 10, nullptr);
}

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
    ASSERT_TRUE(testkit::startSelf(
        {testkit::childArgument("create-and-hang"), readyName, mapping, event, semaphore}, false,
        &child, &error))
        << error;
    ASSERT_EQ(ready.wait(10000), platform::WaitResult::signalled);
    testkit::killChild(&child);

    auto gone = [&] { return noneOpens(mapping, event, semaphore); };
    bool allGone = false;
    for (int i = 0; i < 200 && !(allGone = gone()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(allGone) << "a name outlived the process that made it";
    ready.removeName();
}

#ifndef _WIN32
std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The hexadecimal signal set of one line ("SigIgn:\t...") of /proc/PID/status.
unsigned long long statusSignals(const std::string& status, const std::string& field) {
    const size_t at = status.find(field + ":");
    if (at == std::string::npos) return ~0ull;
    return std::stoull(status.substr(at + field.size() + 1), nullptr, 16);
}

// What keeps the janitor alive and its owner's children free: a session of
// its own (a group kill or the terminal's signals do not reach it), the
// group's signals ignored and none held back, nothing of its owner's but the
// read end of its pipe, and no environment.
TEST_F(CreatorDeath, TheJanitorStartsAloneInASessionOfItsOwn) {
    platform::NamedEvent ready;
    const std::string readyName = counterBase('R') + "_Event";
    ASSERT_TRUE(ready.open(readyName, OpenMode::createNew, nullptr));
    testkit::Child child;
    std::string error;
    const std::string mapping = mappingName();
    const std::string event = counterBase('S') + "_Event";
    const std::string semaphore = counterBase('S') + "_Mut";
    ASSERT_TRUE(testkit::startSelf(
        {testkit::childArgument("create-and-hang"), readyName, mapping, event, semaphore}, false,
        &child, &error))
        << error;
    ASSERT_EQ(ready.wait(10000), platform::WaitResult::signalled);
    // However the test ends, the creator goes: one left hanging would hold the
    // test runner's output pipe open.
    struct Reaper {
        testkit::Child* child;
        ~Reaper() { testkit::killChild(child); }
    } reaper{&child};
    // The janitor is forked while the creator goes on; it is itself once it
    // has reached its exec.
    std::string janitor;
    for (int i = 0; i < 1000 && janitor.empty(); ++i) {
        const std::vector<int64_t> found =
            testkit::childProcessIds(child.pid, "brevanto-name-janitor");
        if (!found.empty())
            janitor = std::to_string(found.front());
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(janitor.empty()) << "no janitor among the creator's children";
    // Field 6 of /proc/PID/stat, after the name in parentheses: the session.
    const std::string stat = fileText("/proc/" + janitor + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string state, parent, group, session;
    fields >> state >> parent >> group >> session;
    EXPECT_EQ(session, janitor);
    const std::string status = fileText("/proc/" + janitor + "/status");
    EXPECT_EQ(statusSignals(status, "SigBlk"), 0u);
    const unsigned long long ignored = statusSignals(status, "SigIgn");
    for (const int signalNumber :
         {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
        EXPECT_NE(ignored & (1ull << (signalNumber - 1)), 0u) << "signal " << signalNumber;
    // A sanitizer's run-time may hold a file of its own open for a moment as
    // the program starts; one inherited from the creator stays.
    std::vector<std::string> descriptors;
    for (int i = 0; i < 200 && descriptors != std::vector<std::string>{"3"}; ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        descriptors.clear();
        if (DIR* dir = ::opendir(("/proc/" + janitor + "/fd").c_str())) {
            while (const dirent* entry = ::readdir(dir))
                if (entry->d_name[0] != '.') descriptors.emplace_back(entry->d_name);
            ::closedir(dir);
        }
    }
    EXPECT_EQ(descriptors, std::vector<std::string>{"3"});
    EXPECT_EQ(fileText("/proc/" + janitor + "/environ"), "");
    // And it still does its work: the names go with the killed creator.
    testkit::killChild(&child);
    auto gone = [&] { return noneOpens(mapping, event, semaphore); };
    bool allGone = false;
    for (int i = 0; i < 200 && !(allGone = gone()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(allGone) << "a name outlived the process that made it";
    ready.removeName();
}

// Makes its first name, then at once looks at its children: its janitor
// must already be in a session of its own, out of reach of a group kill.
// 0 when it is; 4 when it is not yet; 5 without a janitor; 3 when the name
// could not be made.
int createAndLook(const std::vector<std::string>& args) {
    if (args.size() != 1) return 2;
    platform::SharedMapping mapping;
    if (!mapping.open(args[0], 4096, OpenMode::createNew, nullptr)) return 3;
    // Every child, whatever its name: the janitor may be in its exec.
    const std::string self = std::to_string(::getpid());
    int answer = 5;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc)) {
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
            const std::string stat = fileText(std::string("/proc/") + entry->d_name + "/stat");
            if (stat.rfind(')') == std::string::npos) continue;
            std::istringstream fields(stat.substr(stat.rfind(')') + 2));
            std::string state, parent, group, session;
            fields >> state >> parent >> group >> session;
            if (parent != self) continue;
            if (answer == 5) answer = 0;
            if (session != entry->d_name) answer = 4;
        }
        ::closedir(proc);
    }
    mapping.removeName();
    return answer;
}
const testkit::RegisterChildHelper registerCreateAndLook("create-and-look", createAndLook);

// A group kill comes at any instant: no name may exist while the janitor
// could still die with its owner.
TEST_F(CreatorDeath, NoNameIsMadeBeforeTheJanitorHasLeftTheGroup) {
    for (int round = 0; round < 10; ++round) {
        testkit::Child child;
        std::string error;
        ASSERT_TRUE(testkit::startSelf({testkit::childArgument("create-and-look"), mappingName()},
                                       false, &child, &error))
            << error;
        EXPECT_EQ(testkit::waitForChild(&child), 0) << "round " << round;
    }
}

// Once its last name is removed the janitor has nothing to do: it is ended
// with it, and one that hangs is ended within a second, so that none is left
// behind per load.
TEST_F(CreatorDeath, TheJanitorEndsWithTheLastNameEvenWhenItHangs) {
    for (const bool hangs : {false, true}) {
        SCOPED_TRACE(hangs ? "a janitor that hangs" : "a janitor that works");
        platform::SharedMapping mapping;
        ASSERT_TRUE(mapping.open(mappingName(), 4096, OpenMode::createNew, nullptr));
        int64_t janitor = 0;
        for (int i = 0; i < 1000 && janitor == 0; ++i) {
            const std::vector<int64_t> found =
                testkit::childProcessIds(::getpid(), "brevanto-name-janitor");
            if (!found.empty())
                janitor = found.front();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_NE(janitor, 0) << "no janitor among this process's children";
        if (hangs) {
            ASSERT_EQ(::kill(static_cast<pid_t>(janitor), SIGSTOP), 0);
        }
        mapping.removeName();
        mapping.close();
        // Reaped, not a zombie: the pid is free again.
        EXPECT_EQ(::kill(static_cast<pid_t>(janitor), 0), -1);
        EXPECT_EQ(errno, ESRCH);
    }
}
#endif

}  // namespace
