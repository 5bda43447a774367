// A named counting semaphore; the kernel enforces the maximum.
#include <windows.h>

#include <utility>

#include "platform/fault_injection.h"
#include "platform/named_semaphore.h"
#include "platform/object_names.h"
#include "platform/open_checks.h"
#include "platform/wait_result.h"
#include "platform/win32/native_name.h"
#include "platform/win32/wait_win32.h"
#include "platform/win32/win32_error.h"

namespace platform {

bool NamedSemaphore::open(const std::string& name, OpenMode mode, int32_t initial,
                          int32_t maximumCount, std::string* error) {
    if (!detail::semaphoreArgumentsOk(isOpen(), mode, initial, maximumCount, error)) return false;
    std::string native;
    if (!win32::nativeNameOf(name, &native, error)) return false;
    HANDLE h = nullptr;
    if (platform::detail::injectedFailure(
            mode == OpenMode::createNew ? OsCall::createSemaphore : OsCall::openSemaphore,
            mode == OpenMode::createNew ? "CreateSemaphoreA" : "OpenSemaphoreA", error))
        return false;
    if (mode == OpenMode::createNew) {
        h = ::CreateSemaphoreA(nullptr, initial, maximumCount, native.c_str());
        if (!win32::createdNew(h, "CreateSemaphoreA", error)) return false;
    } else {
        h = ::OpenSemaphoreA(SEMAPHORE_MODIFY_STATE | SYNCHRONIZE, FALSE, native.c_str());
        if (h == nullptr) return win32::fail(error, "OpenSemaphoreA");
    }
    sem = h;
    maximum = maximumCount;
    nativeName = native;
    return true;
}

bool NamedSemaphore::isOpen() const { return sem != nullptr; }

bool NamedSemaphore::release() {
    return sem != nullptr && ::ReleaseSemaphore(static_cast<HANDLE>(sem), 1, nullptr) != 0;
}

WaitResult NamedSemaphore::wait(uint32_t timeoutMs) {
    if (sem == nullptr) return WaitResult::failed;
    return win32::waitHandle(static_cast<HANDLE>(sem), timeoutMs);
}

void NamedSemaphore::removeName() { nativeName.clear(); }

void NamedSemaphore::close() {
    if (sem != nullptr) ::CloseHandle(static_cast<HANDLE>(sem));
    sem = nullptr;
    maximum = 0;
}

}  // namespace platform
