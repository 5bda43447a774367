#include "platform/posix/semaphore_core.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>

#include "platform/fault_injection.h"
#include "platform/object_names.h"
#include "platform/posix/name_janitor.h"
#include "platform/posix/posix_error.h"
#include "platform/wait_result.h"

namespace platform::posix {

sem_t* openSemaphore(const std::string& nativeName, OpenMode mode, unsigned initial,
                     SemaphoreRole role, std::string* error) {
    const bool isEvent = role == SemaphoreRole::event;
    const OsCall call = mode == OpenMode::createNew
                            ? (isEvent ? OsCall::createEvent : OsCall::createSemaphore)
                            : (isEvent ? OsCall::openEvent : OsCall::openSemaphore);
    if (platform::detail::injectedFailure(call, "sem_open", error)) return nullptr;
    // Adopted before it exists, as a mapping is.
    if (mode == OpenMode::createNew) janitorAdopt(nativeName, NamedKind::semaphore);
    sem_t* sem = mode == OpenMode::createNew
                     ? ::sem_open(nativeName.c_str(), O_CREAT | O_EXCL, S_IRUSR | S_IWUSR, initial)
                     : ::sem_open(nativeName.c_str(), 0);
    if (sem == SEM_FAILED) {
        fail(error, "sem_open");
        // Not ours: somebody else's object of that name must not go with us.
        if (mode == OpenMode::createNew) janitorForget(nativeName);
        return nullptr;
    }
    if (mode == OpenMode::openAndUnlink && ::sem_unlink(nativeName.c_str()) != 0) {
        fail(error, "sem_unlink");
        ::sem_close(sem);
        return nullptr;
    }
    return sem;
}

WaitResult waitSemaphore(sem_t* sem, uint32_t timeoutMs) {
    if (timeoutMs == 0) {
        while (::sem_trywait(sem) != 0) {
            if (errno == EAGAIN) return WaitResult::timedOut;
            if (errno != EINTR) return WaitResult::failed;
        }
        return WaitResult::signalled;
    }
    if (timeoutMs == infiniteWait) {
        while (::sem_wait(sem) != 0) {
            if (errno != EINTR) return WaitResult::failed;
        }
        return WaitResult::signalled;
    }
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(timeoutMs / 1000);
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    // The deadline is absolute, so a signal that interrupts the wait does not
    // extend it.
    while (::sem_clockwait(sem, CLOCK_MONOTONIC, &deadline) != 0) {
        if (errno == ETIMEDOUT) return WaitResult::timedOut;
        if (errno != EINTR) return WaitResult::failed;
    }
    return WaitResult::signalled;
}

}  // namespace platform::posix
