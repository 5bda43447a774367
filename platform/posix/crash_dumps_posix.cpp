// No core file of a process that holds a secret.
#include <sys/resource.h>

#include "platform/crash_dumps.h"
#include "platform/posix/posix_error.h"

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace platform {

bool keepMemoryOutOfCrashDumps(std::string* error) {
#if defined(__linux__)
    // Non-dumpable: no core file, and no ptrace or /proc/<pid>/mem for other
    // processes of the same user either.
    if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        return posix::fail(error, "prctl(PR_SET_DUMPABLE)");
    return true;
#else
    const rlimit none{0, 0};
    if (setrlimit(RLIMIT_CORE, &none) != 0) return posix::fail(error, "setrlimit(RLIMIT_CORE)");
    return true;
#endif
}

}  // namespace platform
