#pragma once
// A named auto-reset event.
// posix/ and win32/ implement it. Owners are move-only with an explicit
// close(); failures name the failing call ("shm_open: Permission denied").
#include <cstdint>
#include <string>

#include "platform/object_names.h"
#include "platform/wait_result.h"

namespace platform {

// Auto-reset event: set() leaves it signalled until one wait consumes it.
// Setting an already signalled event may, on POSIX, let one more wait through;
// waiters must re-check their condition after waking.
class NamedEvent {
public:
    NamedEvent() = default;
    NamedEvent(NamedEvent&& other) noexcept;
    NamedEvent& operator=(NamedEvent&& other) noexcept;
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;
    ~NamedEvent();

    bool open(const std::string& name, OpenMode mode, std::string* error);
    bool isOpen() const;
    bool set();
    WaitResult wait(uint32_t timeoutMs);
    void removeName();
    void close();

private:
    void* sem = nullptr;
    std::string nativeName;
};

}  // namespace platform
