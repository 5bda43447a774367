#pragma once
// The host's job: children that end with the host.
// posix/ and win32/ implement it.
#include <cstdint>

namespace platform {

// The host's job: children added to it end with the host (Windows: a job
// object that kills its processes when its last handle closes; POSIX: a
// token, the kernel ends children prepared by prepareChildProcess). Null when
// it cannot be had.
void* createHostJob();
// Closes the job; on Windows this ends every process in it.
void closeHostJob(void* job);
// Adds the process to the job; false when it cannot (nothing else happens).
bool assignProcessToJob(void* job, int64_t pid);
// To be run in a new child process before it executes its program (POSIX:
// asks the kernel to end the child when its parent ends; Linux ties this to
// the thread that started the child, so children are started through
// startChild of child_process.h, from a thread that lasts as long as the
// process). Only async-signal-safe calls: it runs between fork and exec. A
// no-op on Windows.
void prepareChildProcess();

}  // namespace platform
