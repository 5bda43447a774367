#pragma once
// Processes by id: a handle that outlives the process's reaping, this
// process's own id and its parent's.
// posix/ and win32/ implement it. Owners are move-only with an explicit
// close(); failures name the failing call ("shm_open: Permission denied").
#include <cstdint>
#include <string>

#include "platform/wait_result.h"

namespace platform {

// A handle on a process that stays valid until close(), even after whoever
// started the process has reaped it or let its own handle go.
class ProcessHandle {
public:
    ProcessHandle() = default;
    ProcessHandle(ProcessHandle&& other) noexcept;
    ProcessHandle& operator=(ProcessHandle&& other) noexcept;
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;
    ~ProcessHandle();

    // Opens the process by id (Windows: OpenProcess/DuplicateHandle; Linux:
    // pidfd_open). Fails when it no longer exists.
    bool openPid(int64_t pid, std::string* error);
    bool isOpen() const;
    // signalled once the process has ended.
    WaitResult wait(uint32_t timeoutMs);
    bool isAlive();
    // A second handle on the same process, valid until its own close()
    // (Windows: DuplicateHandle; Linux: a duplicated pidfd). Closed with
    // *error on failure.
    ProcessHandle duplicate(std::string* error) const;
    void close();

private:
    intptr_t handle = -1;
    int64_t polledPid = -1;  // POSIX without pidfd: the id, watched by polling
};

int64_t currentProcessId();
int64_t parentProcessId();
// True while a process with that id exists.
bool processExists(int64_t pid);

}  // namespace platform
