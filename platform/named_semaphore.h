#pragma once
// A named counting semaphore.
// posix/ and win32/ implement it. Owners are move-only with an explicit
// close(); failures name the failing call ("shm_open: Permission denied").
#include <cstdint>
#include <string>

#include "platform/object_names.h"
#include "platform/wait_result.h"

namespace platform {

// Counting semaphore with a maximum (releases beyond it fail). On POSIX the
// kernel knows no maximum: each handle enforces the one it was opened with,
// and two releases racing at the maximum may pass it by one.
class NamedSemaphore {
public:
    NamedSemaphore() = default;
    NamedSemaphore(NamedSemaphore&& other) noexcept;
    NamedSemaphore& operator=(NamedSemaphore&& other) noexcept;
    NamedSemaphore(const NamedSemaphore&) = delete;
    NamedSemaphore& operator=(const NamedSemaphore&) = delete;
    ~NamedSemaphore();

    // initial and maximum are used by createNew only.
    bool open(const std::string& name, OpenMode mode, int32_t initial, int32_t maximum,
              std::string* error);
    bool isOpen() const;
    bool release();
    WaitResult wait(uint32_t timeoutMs);
    void removeName();
    void close();

private:
    void* sem = nullptr;
    int32_t maximum = 0;
    std::string nativeName;
};

}  // namespace platform
