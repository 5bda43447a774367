// A process handle on Linux is a pidfd: it refers to the process itself, not
// to its id, so it stays valid after the process has been reaped and its id
// reused. Without pidfd_open (old kernels, some sandboxes) the id is watched
// by polling, which cannot tell a reused id from the original.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/clock.h"
#include "platform/posix/posix_error.h"
#include "platform/process_handle.h"
#include "platform/wait_result.h"

#if defined(__linux__) && !defined(SYS_pidfd_open)
#define SYS_pidfd_open 434  // the same number on every Linux architecture
#endif

namespace platform {

namespace {

constexpr int pollStepMs = 5;

// True when the polled process has ended: a zombie child counts as ended
// (WNOWAIT leaves it for whoever reaps it), an id without a process too.
bool polledProcessEnded(int64_t pid) {
    siginfo_t info{};
    int r;
    do {
        r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (r != 0 && errno == EINTR);
    if (r == 0) return info.si_pid == static_cast<pid_t>(pid);
    return !processExists(pid);
}

void sleepMs(int ms) {
    timespec t{0, static_cast<long>(ms) * 1000000L};
    ::nanosleep(&t, nullptr);
}

WaitResult pollFd(int fd, uint32_t timeoutMs) {
    const uint64_t deadline = monotonicMillis() + timeoutMs;
    for (;;) {
        int stepMs = -1;
        bool lastStep = false;
        if (timeoutMs != infiniteWait) {
            const uint64_t now = monotonicMillis();
            const uint64_t left = now >= deadline ? 0 : deadline - now;
            lastStep = left <= 0x7FFFFFFF;
            stepMs = lastStep ? static_cast<int>(left) : 0x7FFFFFFF;
        }
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, stepMs);
        // A pidfd becomes readable when the process ends, and stays so.
        if (r > 0)
            return (p.revents & (POLLIN | POLLHUP)) != 0 ? WaitResult::signalled
                                                         : WaitResult::failed;
        if (r == 0 && lastStep) return WaitResult::timedOut;
        if (r < 0 && errno != EINTR) return WaitResult::failed;
    }
}

}  // namespace

bool ProcessHandle::openPid(int64_t pid, std::string* error) {
    if (isOpen()) {
        posix::setError(error, "ProcessHandle::openPid: already open");
        return false;
    }
    if (pid <= 0 || static_cast<int64_t>(static_cast<pid_t>(pid)) != pid) {
        posix::setError(error,
                        "ProcessHandle::openPid: " + std::to_string(pid) + " is no process id");
        return false;
    }
#if defined(__linux__)
    const long fd = ::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0u);
    if (fd >= 0) {
        // pidfd_open sets close-on-exec itself.
        handle = static_cast<intptr_t>(fd);
        return true;
    }
    if (errno != ENOSYS && errno != EPERM) return posix::fail(error, "pidfd_open");
#endif
    if (!processExists(pid)) {
        posix::setError(error, posix::errnoText("kill", ESRCH));
        return false;
    }
    polledPid = pid;
    return true;
}

bool ProcessHandle::isOpen() const { return handle >= 0 || polledPid > 0; }

WaitResult ProcessHandle::wait(uint32_t timeoutMs) {
    if (handle >= 0) return pollFd(static_cast<int>(handle), timeoutMs);
    if (polledPid <= 0) return WaitResult::failed;
    const uint64_t start = monotonicMillis();
    for (;;) {
        if (polledProcessEnded(polledPid)) return WaitResult::signalled;
        if (timeoutMs != infiniteWait && monotonicMillis() - start >= timeoutMs)
            return WaitResult::timedOut;
        sleepMs(pollStepMs);
    }
}

bool ProcessHandle::isAlive() { return isOpen() && wait(0) == WaitResult::timedOut; }

ProcessHandle ProcessHandle::duplicate(std::string* error) const {
    ProcessHandle copy;
    if (handle >= 0) {
        const int fd = ::fcntl(static_cast<int>(handle), F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            posix::fail(error, "fcntl(F_DUPFD_CLOEXEC)");
        else
            copy.handle = fd;
    } else if (polledPid > 0) {
        copy.polledPid = polledPid;
    } else {
        posix::setError(error, "ProcessHandle::duplicate: not open");
    }
    return copy;
}

void ProcessHandle::close() {
    if (handle >= 0) ::close(static_cast<int>(handle));
    handle = -1;
    polledPid = -1;
}

int64_t currentProcessId() { return static_cast<int64_t>(::getpid()); }

int64_t parentProcessId() { return static_cast<int64_t>(::getppid()); }

bool processExists(int64_t pid) {
    if (pid <= 0 || static_cast<int64_t>(static_cast<pid_t>(pid)) != pid) return false;
    // EPERM: it exists but belongs to someone else.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace platform
