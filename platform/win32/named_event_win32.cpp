// A named auto-reset event: the kernel object has exactly these semantics.
#include <windows.h>

#include <utility>

#include "platform/fault_injection.h"
#include "platform/named_event.h"
#include "platform/object_names.h"
#include "platform/open_checks.h"
#include "platform/wait_result.h"
#include "platform/win32/native_name.h"
#include "platform/win32/wait_win32.h"
#include "platform/win32/win32_error.h"

namespace platform {

bool NamedEvent::open(const std::string& name, OpenMode mode, std::string* error) {
    if (!detail::eventArgumentsOk(isOpen(), error)) return false;
    std::string native;
    if (!win32::nativeNameOf(name, &native, error)) return false;
    HANDLE h = nullptr;
    if (platform::detail::injectedFailure(
            mode == OpenMode::createNew ? OsCall::createEvent : OsCall::openEvent,
            mode == OpenMode::createNew ? "CreateEventA" : "OpenEventA", error))
        return false;
    if (mode == OpenMode::createNew) {
        // Auto-reset, not signalled.
        h = ::CreateEventA(nullptr, FALSE, FALSE, native.c_str());
        if (!win32::createdNew(h, "CreateEventA", error)) return false;
    } else {
        h = ::OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, native.c_str());
        if (h == nullptr) return win32::fail(error, "OpenEventA");
    }
    sem = h;
    nativeName = native;
    return true;
}

bool NamedEvent::isOpen() const { return sem != nullptr; }

bool NamedEvent::set() { return sem != nullptr && ::SetEvent(static_cast<HANDLE>(sem)) != 0; }

WaitResult NamedEvent::wait(uint32_t timeoutMs) {
    if (sem == nullptr) return WaitResult::failed;
    return win32::waitHandle(static_cast<HANDLE>(sem), timeoutMs);
}

void NamedEvent::removeName() { nativeName.clear(); }

void NamedEvent::close() {
    if (sem != nullptr) ::CloseHandle(static_cast<HANDLE>(sem));
    sem = nullptr;
}

}  // namespace platform
