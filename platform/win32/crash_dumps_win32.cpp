// No crash report of a process that holds a secret. Windows writes no core
// file of its own; what it has is Windows Error Reporting, whose report of a
// crash can carry a dump. SEM_NOGPFAULTERRORBOX turns that off for this
// process (and its fault dialog); SEM_FAILCRITICALERRORS keeps the other
// system dialogs away from a program that runs unattended. Where a report is
// made all the same (a crash that bypasses the error mode, a report queued
// by policy), WER_FAULT_REPORTING_FLAG_NOHEAP keeps the heap, where the
// secret lives, out of its dump.
#include <windows.h>

#include "platform/crash_dumps.h"

namespace platform {

namespace {

// werapi.h's value, which MinGW's header does not define.
constexpr DWORD werNoHeap = 1;  // WER_FAULT_REPORTING_FLAG_NOHEAP

}  // namespace

bool keepMemoryOutOfCrashDumps(std::string* /*error*/) {
    // SetErrorMode cannot fail; it returns the previous mode, which is kept.
    const UINT previous = SetErrorMode(0);
    SetErrorMode(previous | SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS);
    // Looked up rather than imported: a system without it (Wine, older
    // Windows) still starts the program, with the error mode alone.
    using SetFlags = HRESULT(WINAPI*)(DWORD);
    if (const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll")) {
        const auto setFlags = reinterpret_cast<SetFlags>(
            reinterpret_cast<void*>(::GetProcAddress(kernel, "WerSetFlags")));
        if (setFlags != nullptr) setFlags(werNoHeap);
    }
    return true;
}

}  // namespace platform
