#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/process_handle.h"
#include "platform/replacement_names.h"
#include "platform/tests/support/testkit.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/xattr.h>
#endif

namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().u8string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SameFileTest, OneFileByAnyNameAndNothingElse) {
    testkit::TempDir temp;
    ASSERT_TRUE(temp.ok());
    const fs::path dir = fs::u8path(temp.path());
    std::ofstream(dir / "a.csv") << "a";
    std::ofstream(dir / "b.csv") << "a";
    fs::create_hard_link(dir / "a.csv", dir / "link.csv");
    fs::create_directory(dir / "sub");
    const struct {
        const char* name;
        fs::path first;
        fs::path second;
        bool same;
    } cases[] = {
        {"the same path", dir / "a.csv", dir / "a.csv", true},
        {"another spelling", dir / "a.csv", dir / "sub" / ".." / "a.csv", true},
        {"a hard link", dir / "a.csv", dir / "link.csv", true},
        {"another file with the same bytes", dir / "a.csv", dir / "b.csv", false},
        {"a file that does not exist", dir / "a.csv", dir / "missing.csv", false},
        {"neither exists", dir / "x.csv", dir / "x.csv", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::sameFile(c.first.u8string(), c.second.u8string()), c.same) << c.name;
}

TEST(StreamTargetTest, DevicesAreStreamTargetsFilesAndFoldersAreNot) {
    testkit::TempDir temp;
    ASSERT_TRUE(temp.ok());
    const fs::path dir = fs::u8path(temp.path());
    std::ofstream(dir / "a.csv") << "a";
#ifdef _WIN32
    const std::string device = "NUL";
#else
    const std::string device = "/dev/null";
#endif
    EXPECT_TRUE(platform::isStreamTarget(device));
    EXPECT_FALSE(platform::isStreamTarget((dir / "a.csv").u8string()));
    EXPECT_FALSE(platform::isStreamTarget(dir.u8string()));
    EXPECT_FALSE(platform::isStreamTarget((dir / "missing.csv").u8string()));
}

#ifndef _WIN32
// A name of one of the process's own descriptors is the descriptor, whatever
// file it holds; a descriptor open for reading only, or not open, is none.
TEST(StreamTargetTest, NamesOfOwnWritableDescriptorsAreStreamTargets) {
    testkit::TempDir temp;
    ASSERT_TRUE(temp.ok());
    const std::string file = (fs::u8path(temp.path()) / "a.csv").u8string();
    const int writing = ::open(file.c_str(), O_WRONLY | O_CREAT, 0600);
    const int reading = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(writing, 0);
    ASSERT_GE(reading, 0);
    const std::string w = std::to_string(writing);
    for (const std::string& name : {"/dev/fd/" + w, "/proc/self/fd/" + w}) {
        EXPECT_EQ(platform::ownDescriptorNamedBy(name), writing) << name;
        EXPECT_TRUE(platform::isStreamTarget(name)) << name;
    }
    EXPECT_EQ(platform::ownDescriptorNamedBy("/dev/fd/" + std::to_string(reading)), -1);
    EXPECT_EQ(platform::ownDescriptorNamedBy(file), -1);
    EXPECT_FALSE(platform::isStreamTarget(file));
    ::close(reading);
    ::close(writing);
    EXPECT_EQ(platform::ownDescriptorNamedBy("/dev/fd/" + w), -1);
}
#endif

TEST(ReplacementFileTest, CommitReplacesTheFileWholeAndCloseLeavesItAsItWas) {
    testkit::TempDir temp;
    ASSERT_TRUE(temp.ok());
    const fs::path dir = fs::u8path(temp.path());
    const fs::path target = dir / "out.csv";
    std::ofstream(target, std::ios::binary) << "earlier\n";
    std::string error;

    {
        platform::ReplacementFile file;
        ASSERT_TRUE(file.create(target.u8string(), &error)) << error;
        ASSERT_TRUE(file.write("half", 4, &error)) << error;
        EXPECT_EQ(contents(target), "earlier\n") << "nothing shows before commit";
        file.close();
        EXPECT_FALSE(file.isOpen());
        file.close();  // a second close releases nothing
    }
    EXPECT_EQ(contents(target), "earlier\n");
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"out.csv"}) << "no file is left behind";

    {
        platform::ReplacementFile file;
        ASSERT_TRUE(file.create(target.u8string(), &error)) << error;
        ASSERT_TRUE(file.write("new\n", 4, &error)) << error;
        ASSERT_TRUE(file.write("rows\n", 5, &error)) << error;
        ASSERT_TRUE(file.commit(&error)) << error;
        EXPECT_FALSE(file.isOpen());
    }
    EXPECT_EQ(contents(target), "new\nrows\n");
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"out.csv"});

    // A new file where there was none.
    platform::ReplacementFile fresh;
    ASSERT_TRUE(fresh.create((dir / "fresh.csv").u8string(), &error)) << error;
    ASSERT_TRUE(fresh.commit(&error)) << error;
    EXPECT_TRUE(fs::exists(dir / "fresh.csv"));
    EXPECT_EQ(contents(dir / "fresh.csv"), "");
}

TEST(ReplacementFileTest, FailuresNameTheCall) {
    testkit::TempDir temp;
    ASSERT_TRUE(temp.ok());
    const fs::path dir = fs::u8path(temp.path());
    platform::ReplacementFile file;
    std::string error;
    EXPECT_FALSE(file.create((dir / "missing" / "out.csv").u8string(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(file.isOpen());
    error.clear();
    EXPECT_FALSE(file.write("x", 1, &error));
    EXPECT_NE(error.find("not open"), std::string::npos) << error;
    EXPECT_FALSE(file.commit(&error));
}

// Paths that commit() could not replace are refused by create(), before
// anything is written, and leave nothing behind.
TEST(ReplacementFileTest, PathsThatCannotBeReplacedAreRefusedAtOnce) {
    testkit::TempDir temp;
    ASSERT_TRUE(temp.ok());
    const fs::path dir = fs::u8path(temp.path());
    fs::create_directory(dir / "folder");
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"a folder", (dir / "folder").u8string()},
        {"a name longer than a folder takes", (dir / std::string(256, 'n')).u8string()},
        {"a path that ends in a separator", (dir / "folder").u8string() + "/"},
    };
    for (const auto& c : cases) {
        platform::ReplacementFile file;
        std::string error;
        EXPECT_FALSE(file.create(c.path, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_FALSE(file.isOpen()) << c.name;
    }
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"folder"});
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

// A name that just fits: the hidden name beside it is cut to fit too.
TEST(ReplacementFileTest, ALongNameThatFitsIsReplaced) {
    testkit::TempDir temp;
    ASSERT_TRUE(temp.ok());
    const fs::path dir = fs::u8path(temp.path());
#ifdef _WIN32
    // The whole path must stay within MAX_PATH here.
    const size_t length = 250 - std::min<size_t>(250, dir.u8string().size() + 1);
#else
    const size_t length = 255;
#endif
    // Ending in a character of several bytes, which the cut must not split.
    const std::string name = std::string(length - 2, 'n') + "\xc3\xa9";
    const fs::path target = dir / fs::u8path(name);
    std::ofstream(target, std::ios::binary) << "earlier\n";
    std::string error;
    platform::ReplacementFile file;
    ASSERT_TRUE(file.create(target.u8string(), &error)) << error;
    ASSERT_TRUE(file.write("new\n", 4, &error)) << error;
    ASSERT_TRUE(file.commit(&error)) << error;
    EXPECT_EQ(contents(target), "new\n");
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{name});
}

// Hidden files of runs that were killed: removed by the next create() in
// the folder when their process has ended and nobody holds them; names that
// are not of the form stay whatever they hold.
TEST(ReplacementFileTest, NamesNotOfTheFormStay) {
    testkit::TempDir temp;
    ASSERT_TRUE(temp.ok());
    const fs::path dir = fs::u8path(temp.path());
    // No process has so large an id.
    const std::string ended = "99999996";
    std::vector<std::string> kept = {
        ".out.csv." + std::to_string(platform::currentProcessId()) + "-0.tmp",  // this run's
        ".out.csv.tmp",                       // not a name of ours
        "out.csv." + ended + "-0.tmp",        // not hidden
        ".out.csv." + ended + "-x.tmp",       // no counter
        ".out.csv." + ended + "-0.tmp.keep",  // another ending
    };
    for (const std::string& n : kept) std::ofstream(dir / n) << "left";
    fs::create_directory(dir / (".out.csv." + ended + "-1.tmp"));
    kept.push_back(".out.csv." + ended + "-1.tmp");  // a folder
    kept.push_back("out.csv");
    std::string why;
    platform::ReplacementFile file;
    ASSERT_TRUE(file.create((dir / "out.csv").u8string(), &why)) << why;
    ASSERT_TRUE(file.commit(&why)) << why;
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(namesIn(dir), kept);
}

#ifdef __linux__
// The mark of a run's hidden file, as this code is to write it: the
// extended attribute "user.brevanto.replacement" holding
// "1 <boot id> <pid namespace> <pid> <start time> <target name>", where the
// boot id is /proc/sys/kernel/random/boot_id without its line end, the pid
// namespace is the target of the link /proc/self/ns/pid ("pid:[N]") and the
// start time is field 22 of /proc/<pid>/stat (clock ticks since boot).
std::string firstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string thisBoot() { return firstLine("/proc/sys/kernel/random/boot_id"); }

std::string thisPidNamespace() { return fs::read_symlink("/proc/self/ns/pid").string(); }

std::string startTimeOf(int64_t pid) {
    const std::string stat = firstLine(("/proc/" + std::to_string(pid) + "/stat").c_str());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int n = 3; n <= 22; ++n) fields >> field;
    return field;
}

std::string markOf(const std::string& boot, const std::string& space, int64_t pid,
                   const std::string& start, const std::string& target) {
    return "1 " + boot + " " + space + " " + std::to_string(pid) + " " + start + " " + target;
}

// Hidden files that look like a killed run's: only this code's own file of
// an ended run for this very target goes; each foreign one stays.
TEST(ReplacementFileTest, OnlyOurOwnFileOfAnEndedRunIsSwept) {
    testkit::TempDir temp;
    ASSERT_TRUE(temp.ok());
    const fs::path dir = fs::u8path(temp.path());
    const std::string boot = thisBoot();
    const std::string space = thisPidNamespace();
    ASSERT_FALSE(boot.empty());
    const int64_t parent = platform::parentProcessId();
    enum Holder { nobody, hardLink, openForWriting, lockHolder };
    const struct {
        const char* why;
        std::string name;
        std::string mark;  // empty: none
        Holder holder;
        bool swept;
    } cases[] = {
        {"our own, of an ended run", ".out.csv.99999996-0.tmp",
         markOf(boot, space, 99999996, "4242", "out.csv"), nobody, true},
        {"our own, its pid used again since by a live process",
         ".out.csv." + std::to_string(parent) + "-3.tmp",
         markOf(boot, space, parent, "1", "out.csv"), nobody, true},
        {"another target's", ".notes.txt.99999996-0.tmp",
         markOf(boot, space, 99999996, "4242", "notes.txt"), nobody, false},
        {"another pid format", ".out.csv.099999996-0.tmp",
         markOf(boot, space, 99999996, "4242", "out.csv"), nobody, false},
        {"another counter format", ".out.csv.99999996-01.tmp",
         markOf(boot, space, 99999996, "4242", "out.csv"), nobody, false},
        {"a hard link", ".out.csv.99999995-0.tmp", markOf(boot, space, 99999995, "4242", "out.csv"),
         hardLink, false},
        {"a file open for writing by a live process", ".out.csv.99999994-0.tmp",
         markOf(boot, space, 99999994, "4242", "out.csv"), openForWriting, false},
        {"locked as a run locks its own", ".out.csv.99999993-0.tmp",
         markOf(boot, space, 99999993, "4242", "out.csv"), lockHolder, false},
        {"a file without the mark", ".out.csv.99999992-0.tmp", "", nobody, false},
        {"a mark of another pid namespace", ".out.csv.99999991-0.tmp",
         markOf(boot, "pid:[1]", 99999991, "4242", "out.csv"), nobody, false},
        {"a mark of another boot", ".out.csv.99999990-0.tmp",
         markOf("00000000-0000-0000-0000-000000000000", space, 99999990, "4242", "out.csv"), nobody,
         false},
        {"a mark for another target", ".out.csv.99999989-0.tmp",
         markOf(boot, space, 99999989, "4242", "other.csv"), nobody, false},
        {"a mark of another pid", ".out.csv.99999988-0.tmp",
         markOf(boot, space, 99999987, "4242", "out.csv"), nobody, false},
        {"a live run's", ".out.csv." + std::to_string(parent) + "-0.tmp",
         markOf(boot, space, parent, startTimeOf(parent), "out.csv"), nobody, false},
    };
    std::vector<int> held;
    std::vector<std::string> kept = {"out.csv"};
    for (const auto& c : cases) {
        const fs::path path = dir / c.name;
        std::ofstream(path) << "left";
        if (!c.mark.empty() && ::setxattr(path.c_str(), "user.brevanto.replacement", c.mark.data(),
                                          c.mark.size(), 0) != 0) {
            if (errno == ENOTSUP) GTEST_SKIP() << "the test folder takes no user attributes";
            FAIL() << c.why << ": setxattr: " << errno;
        }
        if (c.holder == hardLink) {
            fs::create_hard_link(path, dir / "linked.csv");
            kept.push_back("linked.csv");
        }
        if (c.holder == openForWriting || c.holder == lockHolder) {
            const int fd = ::open(path.c_str(), c.holder == openForWriting ? O_WRONLY : O_RDONLY);
            ASSERT_GE(fd, 0);
            if (c.holder == lockHolder) {
                ASSERT_EQ(::flock(fd, LOCK_EX), 0);
            }
            held.push_back(fd);
        }
        if (!c.swept) kept.push_back(c.name);
    }
    std::string why;
    platform::ReplacementFile file;
    ASSERT_TRUE(file.create((dir / "out.csv").u8string(), &why)) << why;
    for (const int fd : held) ::close(fd);
    ASSERT_TRUE(file.commit(&why)) << why;
    const std::vector<std::string> names = namesIn(dir);
    for (const auto& c : cases) {
        EXPECT_EQ(std::count(names.begin(), names.end(), c.name), c.swept ? 0 : 1) << c.why;
    }
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(names, kept);
}

// Where the folder's file system has no unnamed files, the file is hidden by
// name while it is written: it holds the mark of this run and its lock, and
// the target keeps neither.
TEST(ReplacementFileTest, AHiddenFileWhileWrittenIsMarkedAndLocked) {
    testkit::TempDir temp;
    ASSERT_TRUE(temp.ok());
    const fs::path dir = fs::u8path(temp.path());
    const int64_t self = platform::currentProcessId();
    const std::string hidden = ".out.csv." + std::to_string(self) + "-0.tmp";
    platform::failNextCall(platform::OsCall::unnamedFile);
    std::string why;
    platform::ReplacementFile file;
    ASSERT_TRUE(file.create((dir / "out.csv").u8string(), &why)) << why;
    platform::clearInjectedFailures();
    ASSERT_TRUE(file.write("new\n", 4, &why)) << why;
    ASSERT_EQ(namesIn(dir), std::vector<std::string>{hidden});
    char mark[512];
    const ssize_t n =
        ::getxattr((dir / hidden).c_str(), "user.brevanto.replacement", mark, sizeof mark);
    if (n < 0 && errno == ENOTSUP) GTEST_SKIP() << "the test folder takes no user attributes";
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(mark, static_cast<size_t>(n)),
              markOf(thisBoot(), thisPidNamespace(), self, startTimeOf(self), "out.csv"));
    // Another process's sweep (here: a descriptor of its own) finds it locked.
    const int other = ::open((dir / hidden).c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
    ASSERT_TRUE(file.commit(&why)) << why;
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"out.csv"});
    EXPECT_EQ(contents(dir / "out.csv"), "new\n");
    EXPECT_LT(::getxattr((dir / "out.csv").c_str(), "user.brevanto.replacement", mark, sizeof mark),
              0);
}
#endif

#ifdef _WIN32
// Hidden files that look like a killed run's: only the file of an ended run,
// named for this very target, with no other name and open nowhere, goes.
TEST(ReplacementFileTest, OnlyOurOwnFileOfAnEndedRunIsSwept) {
    testkit::TempDir temp;
    ASSERT_TRUE(temp.ok());
    const fs::path dir = fs::u8path(temp.path());
    enum Holder { nobody, hardLink, openElsewhere };
    const struct {
        const char* why;
        const char* name;
        Holder holder;
        bool swept;
    } cases[] = {
        {"our own, of an ended run", ".out.csv.99999996-0.tmp", nobody, true},
        {"another target's", ".notes.txt.99999996-0.tmp", nobody, false},
        {"another pid format", ".out.csv.099999996-0.tmp", nobody, false},
        {"another counter format", ".out.csv.99999996-01.tmp", nobody, false},
        {"a hard link", ".out.csv.99999995-0.tmp", hardLink, false},
        {"a file open in a live process", ".out.csv.99999994-0.tmp", openElsewhere, false},
    };
    std::vector<HANDLE> held;
    std::vector<std::string> kept = {"out.csv"};
    for (const auto& c : cases) {
        const fs::path path = dir / c.name;
        std::ofstream(path) << "left";
        if (c.holder == hardLink) {
            fs::create_hard_link(path, dir / "linked.csv");
            kept.push_back("linked.csv");
        }
        if (c.holder == openElsewhere) {
            const HANDLE file = ::CreateFileW(
                path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            held.push_back(file);
        }
        if (!c.swept) kept.push_back(c.name);
    }
    std::string why;
    platform::ReplacementFile file;
    ASSERT_TRUE(file.create((dir / "out.csv").u8string(), &why)) << why;
    for (const HANDLE h : held) ::CloseHandle(h);
    ASSERT_TRUE(file.commit(&why)) << why;
    const std::vector<std::string> names = namesIn(dir);
    for (const auto& c : cases) {
        EXPECT_EQ(std::count(names.begin(), names.end(), c.name), c.swept ? 0 : 1) << c.why;
    }
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(names, kept);
}
#endif

#ifndef _WIN32
// The replaced file hands on its mode (and, to a process that may give it,
// its owner); a new file gets the umask's mode.
TEST(ReplacementFileTest, TheReplacedFileKeepsItsModeAndOwner) {
    testkit::TempDir temp;
    ASSERT_TRUE(temp.ok());
    const fs::path dir = fs::u8path(temp.path());
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const bool root = ::geteuid() == 0;
    const struct {
        const char* name;
        bool exists;
        mode_t mode;
        bool otherOwner;
        mode_t expected;
    } cases[] = {
        {"owner only", true, 0600, false, 0600},
        {"group may read", true, 0640, false, 0640},
        {"everyone may write", true, 0666, false, 0666},
        {"set-id bits are not carried over", true, 04750, false, 0750},
        {"another user's private file", true, 0600, true, 0600},
        {"a new file", false, 0, false, 0666 & ~mask},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherOwner && !root) continue;
        const fs::path target = dir / "out.csv";
        fs::remove(target);
        if (c.exists) {
            std::ofstream(target) << "earlier";
            ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
            if (c.otherOwner) {
                ASSERT_EQ(::chown(target.c_str(), 4321, 4321), 0);
            }
        }
        std::string error;
        platform::ReplacementFile file;
        ASSERT_TRUE(file.create(target.u8string(), &error)) << error;
        ASSERT_TRUE(file.write("new", 3, &error)) << error;
        ASSERT_TRUE(file.commit(&error)) << error;
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected);
        if (c.otherOwner) {
            EXPECT_EQ(st.st_uid, 4321u);
            EXPECT_EQ(st.st_gid, 4321u);
        } else {
            EXPECT_EQ(st.st_uid, ::geteuid());
        }
        EXPECT_EQ(contents(target), "new");
    }
}
#else
// The replaced file hands on its attributes.
TEST(ReplacementFileTest, TheReplacedFileKeepsItsAttributes) {
    testkit::TempDir temp;
    ASSERT_TRUE(temp.ok());
    const fs::path dir = fs::u8path(temp.path());
    const fs::path target = dir / "out.csv";
    std::ofstream(target) << "earlier";
    ASSERT_TRUE(
        ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    std::string error;
    platform::ReplacementFile file;
    ASSERT_TRUE(file.create(target.u8string(), &error)) << error;
    ASSERT_TRUE(file.write("new", 3, &error)) << error;
    ASSERT_TRUE(file.commit(&error)) << error;
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(contents(target), "new");

    // A new file is not hidden.
    const fs::path fresh = dir / "fresh.csv";
    platform::ReplacementFile other;
    ASSERT_TRUE(other.create(fresh.u8string(), &error)) << error;
    ASSERT_TRUE(other.commit(&error)) << error;
    EXPECT_FALSE(::GetFileAttributesW(fresh.c_str()) & FILE_ATTRIBUTE_HIDDEN);
}

// What the replace at commit() could not do is refused by create(), before
// the load: the file is left as it was and nothing is left beside it.
TEST(ReplacementFileTest, AFileThatCannotBeReplacedNowIsRefusedAtOnce) {
    testkit::TempDir temp;
    ASSERT_TRUE(temp.ok());
    const fs::path dir = fs::u8path(temp.path());
    const fs::path held = dir / "held.csv";
    const fs::path readOnly = dir / "read-only.csv";
    std::ofstream(held) << "earlier";
    std::ofstream(readOnly) << "earlier";
    ASSERT_TRUE(::SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    // As a spreadsheet holds the file it shows: open, shared with nobody.
    const HANDLE holder = ::CreateFileW(held.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const struct {
        const char* name;
        fs::path path;
        const char* error;
    } cases[] = {
        {"held open without sharing", held, "another program holds the file open"},
        {"read-only", readOnly, "the file is read-only"},
        {"the console device", dir / "CON", "the path names the device CON"},
        {"a port with an extension", dir / "com1.csv", "the path names the device COM1"},
    };
    for (const auto& c : cases) {
        platform::ReplacementFile file;
        std::string error;
        EXPECT_FALSE(file.create(c.path.u8string(), &error)) << c.name;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
        EXPECT_FALSE(file.isOpen()) << c.name;
    }
    ::CloseHandle(holder);
    EXPECT_EQ(contents(held), "earlier");
    EXPECT_EQ(contents(readOnly), "earlier");
    EXPECT_TRUE(::GetFileAttributesW(readOnly.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"held.csv", "read-only.csv"}));
    ::SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
    // Shared as the replace needs, the file is replaced.
    const HANDLE sharer = ::CreateFileW(held.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(sharer, INVALID_HANDLE_VALUE);
    platform::ReplacementFile file;
    std::string error;
    EXPECT_TRUE(file.create(held.u8string(), &error)) << error;
    file.close();
    ::CloseHandle(sharer);
}
#endif

// The names Windows keeps for its devices, in any folder.
TEST(ReservedDeviceNameTest, DeviceNamesAreToldFromFileNames) {
    const struct {
        const char* path;
        const char* device;  // on Windows
    } cases[] = {
        {"NUL", "NUL"},         {"nul", "NUL"},      {"C:\\data\\Nul.csv", "NUL"},
        {"con", "CON"},         {"out/CON ", "CON"}, {"LPT9", "LPT9"},
        {"conout$", "CONOUT$"}, {"COM0", ""},        {"NULL", ""},
        {"nul/file.csv", ""},   {"my nul", ""},      {"out.csv", ""},
    };
    for (const auto& c : cases) {
#ifdef _WIN32
        EXPECT_EQ(platform::reservedDeviceName(c.path), c.device) << c.path;
#else
        EXPECT_EQ(platform::reservedDeviceName(c.path), "") << c.path;
#endif
    }
}

TEST(HiddenReplacementNameTest, MadeWithinTheLimitAndToldFromOtherNames) {
    using platform::detail::hiddenReplacementName;
    EXPECT_EQ(hiddenReplacementName("out.csv", 42, 3, 255), ".out.csv.42-3.tmp");
    // Cut to the limit, but never inside the two bytes of "\xc3\xa9".
    const std::string cut = hiddenReplacementName(std::string(5, 'n') + "\xc3\xa9", 42, 0, 15);
    EXPECT_EQ(cut, ".nnnnn.42-0.tmp");
    EXPECT_EQ(hiddenReplacementName(std::string(300, 'n'), 42, 0, 255).size(), 255u);

    const struct {
        const char* name;
        uint64_t pid;  // 0: not one of ours
    } cases[] = {
        {".out.csv.42-3.tmp", 42},
        {".a.1-0.tmp", 1},
        {"..4-0.tmp", 4},  // a base cut to nothing
        {".out.csv.42-.tmp", 0},
        {".out.csv.-3.tmp", 0},
        {".out.csv.4x-3.tmp", 0},
        {"out.csv.42-3.tmp", 0},
        {".out.csv.42-3.tmp~", 0},
        {".out.csv.0-3.tmp", 0},
        {".out.csv.123456789012345678901-0.tmp", 0},
        {".tmp", 0},
    };
    for (const auto& c : cases) {
        uint64_t pid = 0;
        EXPECT_EQ(platform::detail::processIdOfHiddenName(c.name, &pid), c.pid != 0) << c.name;
        if (c.pid != 0) {
            EXPECT_EQ(pid, c.pid) << c.name;
        }
    }
}

}  // namespace
