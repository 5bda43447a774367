// An auto-reset event on a named semaphore: set() posts only while the value
// is 0, a wait consumes the signal. Two set() calls racing on an unsignalled
// event may both post, which lets one more wait through; named_event.h tells waiters
// to re-check their condition.
#include <semaphore.h>

#include <atomic>
#include <utility>

#include "platform/named_event.h"
#include "platform/object_names.h"
#include "platform/open_checks.h"
#include "platform/posix/name_janitor.h"
#include "platform/posix/native_name.h"
#include "platform/posix/posix_error.h"
#include "platform/posix/semaphore_core.h"
#include "platform/wait_result.h"

namespace platform {

namespace {

sem_t* asSem(void* p) { return static_cast<sem_t*>(p); }

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BREVANTO_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define BREVANTO_TSAN 1
#endif

// The signal must never be seen before the change of shared state that it
// announces, nor the state read before the signal was taken, also where the
// semaphore's own value is read without ordering (sem_getvalue). The thread
// sanitizer knows no fences (and orders through its model of the semaphore).
void fullFence() {
#if !defined(BREVANTO_TSAN)
    std::atomic_thread_fence(std::memory_order_seq_cst);
#endif
}

}  // namespace

bool NamedEvent::open(const std::string& name, OpenMode mode, std::string* error) {
    if (!detail::eventArgumentsOk(isOpen(), error)) return false;
    std::string native;
    if (!posix::nativeNameOf(name, &native, error)) return false;
    sem = posix::openSemaphore(native, mode, 0, posix::SemaphoreRole::event, error);
    if (sem == nullptr) return false;
    nativeName = mode == OpenMode::openAndUnlink ? std::string() : native;
    return true;
}

bool NamedEvent::isOpen() const { return sem != nullptr; }

bool NamedEvent::set() {
    if (sem == nullptr) return false;
    fullFence();
    int value = 0;
    if (::sem_getvalue(asSem(sem), &value) != 0) return false;
    if (value > 0) return true;
    return ::sem_post(asSem(sem)) == 0;
}

WaitResult NamedEvent::wait(uint32_t timeoutMs) {
    if (sem == nullptr) return WaitResult::failed;
    const WaitResult result = posix::waitSemaphore(asSem(sem), timeoutMs);
    fullFence();
    return result;
}

void NamedEvent::removeName() {
    if (nativeName.empty()) return;
    ::sem_unlink(nativeName.c_str());
    posix::janitorForget(nativeName);
    nativeName.clear();
}

void NamedEvent::close() {
    if (sem != nullptr) ::sem_close(asSem(sem));
    sem = nullptr;
}

}  // namespace platform
