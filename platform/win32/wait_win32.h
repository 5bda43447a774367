#pragma once
#include <windows.h>

#include <cstdint>

#include "platform/wait_result.h"

namespace platform::win32 {

// WaitForSingleObject, its answer as a WaitResult; infiniteWait is INFINITE.
inline WaitResult waitHandle(HANDLE h, uint32_t timeoutMs) {
    static_assert(infiniteWait == INFINITE, "one value for no time limit");
    switch (::WaitForSingleObject(h, timeoutMs)) {
        case WAIT_OBJECT_0:
            return WaitResult::signalled;
        case WAIT_TIMEOUT:
            return WaitResult::timedOut;
        default:
            return WaitResult::failed;
    }
}

}  // namespace platform::win32
