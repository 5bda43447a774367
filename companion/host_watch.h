#pragma once
// Tells whether the process that fills the ring still exists. FastLoad is a
// child of the host (the process that runs the writer), so the host is the
// parent of the process this library is loaded into, as it was when the
// notify exit was initialised.
#include <cstdint>
#include <string>

#include "platform/process_handle.h"

class HostWatch {
public:
    // Remembers the parent of the current process and holds a handle on it.
    bool start(std::string* error);
    // True once the host has ended. Never true before start().
    bool hostGone();
    int64_t hostPid() const { return pid; }
    void close();

private:
    int64_t pid = -1;
    platform::ProcessHandle handle;
};
