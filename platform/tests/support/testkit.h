#pragma once
// Helpers for tests and benchmarks that need a second process or must check
// that no named object is left behind. The OS-specific parts live in
// testkit_posix.cpp and testkit_win32.cpp, so that tests outside platform/
// include no OS header.
#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

// A child process started by startSelf.
struct Child {
    int64_t pid = -1;
    intptr_t native = -1;  // Windows: the process handle
};

// Starts the running program again with these arguments. With endWithParent
// the child first runs platform::prepareChildProcess(), as the writer's
// children do.
bool startSelf(const std::vector<std::string>& args, bool endWithParent, Child* child,
               std::string* error);

// Waits for the child and collects it: its exit code, -1 when a signal ended
// it or it could not be waited for. The child is cleared.
int waitForChild(Child* child);

// Ends the child at once and collects it (cleaning up after a failed test).
void killChild(Child* child);

// Named objects still on the system whose names hold `fragment` (POSIX: the
// entries of /dev/shm; Windows: none, names go with their last handle).
std::vector<std::string> leftoverNamedObjects(const std::string& fragment);

// Ids of the running processes whose parent is `parent` and whose program's
// file name starts with `program` (Windows gives a console program a console
// host process as a second child).
std::vector<int64_t> childProcessIds(int64_t parent, const std::string& program);

// Windows keeps the per-user settings store in the registry, where no folder
// can move it: this points the process's HKEY_CURRENT_USER at a fresh
// key of its own, removed at exit, so that a test never sees the user's settings.
// True when done; POSIX answers false, its store is a file that the tests
// move with QSettings::setPath.
bool privateUserRegistry();

// A text unique to this process and call, for object names: "t<pid>n<k>z"
// (the closing letter keeps "n1" from matching "n10").
std::string uniqueToken();

// A fresh directory of this test's own, removed with all it holds.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    bool ok() const { return !dir.empty(); }
    const std::string& path() const { return dir; }

private:
    std::string dir;
};

// A child helper runs instead of the tests when the program's first argument
// is "--child=<name>"; it gets the arguments after that one.
using ChildHelper = int (*)(const std::vector<std::string>& args);

struct RegisterChildHelper {
    RegisterChildHelper(const char* name, ChildHelper helper);
};

// Runs the helper named by argv[1] and returns its exit code; *handled
// tells whether argv[1] named one at all.
int runChildHelper(int argc, char** argv, bool* handled);

// The first argument that selects a helper.
std::string childArgument(const char* helperName);

}  // namespace testkit
