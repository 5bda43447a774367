#pragma once
// Keeping a secret-holding process's memory out of crash dumps.
// posix/ and win32/ implement it.
#include <string>

namespace platform {

// For a process that holds a secret in memory (the console and the FastLoad
// stand-in, each with the LOGON password): no core file or crash dump of it
// is written, so a crash does not put the secret on disk. POSIX: the process
// is made non-dumpable (Linux prctl PR_SET_DUMPABLE 0, which also keeps other
// processes of the same user from reading its memory; elsewhere a core size
// limit of 0). Windows: the error mode that turns off the fault dialog and
// Windows Error Reporting's report of a crash (SEM_NOGPFAULTERRORBOX), and,
// where the system has it, a report without the heap (WerSetFlags NOHEAP);
// dumps that an administrator configured for every program (LocalDumps, a
// debugger attached by policy) are beyond a process's reach.
// False with *error when the call fails.
bool keepMemoryOutOfCrashDumps(std::string* error);

}  // namespace platform
