// A counting semaphore with a maximum on a named POSIX semaphore, which has
// none: release() refuses to go past the maximum this handle knows.
#include <semaphore.h>

#include <utility>

#include "platform/named_semaphore.h"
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

}  // namespace

bool NamedSemaphore::open(const std::string& name, OpenMode mode, int32_t initial,
                          int32_t maximumCount, std::string* error) {
    if (!detail::semaphoreArgumentsOk(isOpen(), mode, initial, maximumCount, error)) return false;
    std::string native;
    if (!posix::nativeNameOf(name, &native, error)) return false;
    sem = posix::openSemaphore(native, mode, static_cast<unsigned>(initial),
                               posix::SemaphoreRole::semaphore, error);
    if (sem == nullptr) return false;
    maximum = maximumCount;
    nativeName = mode == OpenMode::openAndUnlink ? std::string() : native;
    return true;
}

bool NamedSemaphore::isOpen() const { return sem != nullptr; }

bool NamedSemaphore::release() {
    if (sem == nullptr) return false;
    int value = 0;
    if (::sem_getvalue(asSem(sem), &value) != 0 || value >= maximum) return false;
    return ::sem_post(asSem(sem)) == 0;
}

WaitResult NamedSemaphore::wait(uint32_t timeoutMs) {
    if (sem == nullptr) return WaitResult::failed;
    return posix::waitSemaphore(asSem(sem), timeoutMs);
}

void NamedSemaphore::removeName() {
    if (nativeName.empty()) return;
    ::sem_unlink(nativeName.c_str());
    posix::janitorForget(nativeName);
    nativeName.clear();
}

void NamedSemaphore::close() {
    if (sem != nullptr) ::sem_close(asSem(sem));
    sem = nullptr;
    maximum = 0;
}

}  // namespace platform
