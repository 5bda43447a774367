#include "companion/host_watch.h"

#include "platform/process_handle.h"
#include "platform/wait_result.h"

bool HostWatch::start(std::string* error) {
    close();
    pid = platform::parentProcessId();
    if (pid <= 0) {
        if (error != nullptr) *error = "the process that started FastLoad is not known";
        return false;
    }
    // A handle keeps telling the truth after the id is reused; without one
    // the id is watched.
    std::string ignored;
    if (!handle.openPid(pid, &ignored) && !platform::processExists(pid)) {
        if (error != nullptr)
            *error =
                "the process that started FastLoad (" + std::to_string(pid) + ") has already ended";
        return false;
    }
    return true;
}

bool HostWatch::hostGone() {
    if (pid <= 0) return false;
    // An orphan is handed to another parent: the host has ended even when it
    // lingers unreaped.
    if (platform::parentProcessId() != pid) return true;
    if (handle.isOpen()) {
        const platform::WaitResult r = handle.wait(0);
        if (r == platform::WaitResult::signalled) return true;
        if (r == platform::WaitResult::timedOut) return false;
    }
    return !platform::processExists(pid);
}

void HostWatch::close() {
    handle.close();
    pid = -1;
}
