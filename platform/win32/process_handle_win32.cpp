// A process handle of our own: the process object stays alive, and its end
// can be waited for, until this handle is closed, whatever the process's
// starter does with its handle.
#include <windows.h>
// After windows.h, whose types it uses.
#include <tlhelp32.h>

#include <utility>

#include "platform/process_handle.h"
#include "platform/wait_result.h"
#include "platform/win32/wait_win32.h"
#include "platform/win32/win32_error.h"

namespace platform {

namespace {

HANDLE asHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }
constexpr intptr_t noHandle = -1;
constexpr DWORD watchRights = SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION;

}  // namespace

bool ProcessHandle::openPid(int64_t pid, std::string* error) {
    if (isOpen()) {
        win32::setError(error, "ProcessHandle::openPid: already open");
        return false;
    }
    if (pid <= 0 || pid > 0xFFFFFFFFll) {
        win32::setError(error,
                        "ProcessHandle::openPid: " + std::to_string(pid) + " is no process id");
        return false;
    }
    HANDLE h = ::OpenProcess(watchRights, FALSE, static_cast<DWORD>(pid));
    if (h == nullptr) return win32::fail(error, "OpenProcess");
    handle = reinterpret_cast<intptr_t>(h);
    return true;
}

bool ProcessHandle::isOpen() const { return handle != noHandle; }

WaitResult ProcessHandle::wait(uint32_t timeoutMs) {
    if (!isOpen()) return WaitResult::failed;
    return win32::waitHandle(asHandle(handle), timeoutMs);
}

bool ProcessHandle::isAlive() { return isOpen() && wait(0) == WaitResult::timedOut; }

ProcessHandle ProcessHandle::duplicate(std::string* error) const {
    ProcessHandle copy;
    if (!isOpen()) {
        win32::setError(error, "ProcessHandle::duplicate: not open");
        return copy;
    }
    HANDLE self = ::GetCurrentProcess();
    HANDLE h = nullptr;
    if (!::DuplicateHandle(self, asHandle(handle), self, &h, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        win32::fail(error, "DuplicateHandle");
        return copy;
    }
    copy.handle = reinterpret_cast<intptr_t>(h);
    return copy;
}

void ProcessHandle::close() {
    if (handle != noHandle) ::CloseHandle(asHandle(handle));
    handle = noHandle;
    polledPid = -1;
}

int64_t currentProcessId() { return static_cast<int64_t>(::GetCurrentProcessId()); }

int64_t parentProcessId() {
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    const DWORD self = ::GetCurrentProcessId();
    int64_t parent = -1;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32First(snapshot, &entry); more;
         more = ::Process32Next(snapshot, &entry)) {
        if (entry.th32ProcessID == self) {
            parent = static_cast<int64_t>(entry.th32ParentProcessID);
            break;
        }
    }
    ::CloseHandle(snapshot);
    return parent;
}

bool processExists(int64_t pid) {
    if (pid <= 0 || pid > 0xFFFFFFFFll) return false;
    HANDLE h = ::OpenProcess(watchRights, FALSE, static_cast<DWORD>(pid));
    if (h == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
    // An ended process whose object someone still holds is not a process.
    const bool running = ::WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    ::CloseHandle(h);
    return running;
}

}  // namespace platform
