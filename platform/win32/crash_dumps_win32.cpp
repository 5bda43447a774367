// No crash report of a process that holds a secret. Windows writes no core
// file of its own; what it has is Windows Error Reporting, whose report of a
// crash can carry a dump. SEM_NOGPFAULTERRORBOX turns that off for this
// process (and its fault dialog); SEM_FAILCRITICALERRORS keeps the other
// system dialogs away from a program that runs unattended.
#include <windows.h>

#include "platform/crash_dumps.h"

namespace platform {

bool keepMemoryOutOfCrashDumps(std::string* /*error*/) {
    // SetErrorMode cannot fail; it returns the previous mode, which is kept.
    const UINT previous = SetErrorMode(0);
    SetErrorMode(previous | SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS);
    return true;
}

}  // namespace platform
