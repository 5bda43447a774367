// POSIX has no job objects. A child prepared by prepareChildProcess is ended
// by the kernel when its parent ends, even by SIGKILL, which is what the
// Windows job does for the host; the job itself is only a token.
#include <signal.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include "platform/host_job.h"
#include "platform/process_handle.h"

namespace platform {

namespace {

char jobToken;

// Captured when the library is loaded, in the process that will start the
// children; a forked child inherits the value and compares its parent with it.
const pid_t loadingProcessId = ::getpid();

}  // namespace

void* createHostJob() { return &jobToken; }

void closeHostJob(void*) {}

bool assignProcessToJob(void* job, int64_t pid) { return job != nullptr && processExists(pid); }

void prepareChildProcess() {
#if defined(__linux__)
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died before the prctl would never send the signal: the
    // child is already an orphan and ends now, as it would have.
    if (::getppid() != loadingProcessId) ::kill(::getpid(), SIGKILL);
#endif
}

}  // namespace platform
