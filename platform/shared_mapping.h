#pragma once
// A named shared-memory mapping.
// posix/ and win32/ implement it. Owners are move-only with an explicit
// close(); failures name the failing call ("shm_open: Permission denied").
#include <cstdint>
#include <string>

#include "platform/object_names.h"

namespace platform {

class SharedMapping {
public:
    SharedMapping() = default;
    SharedMapping(SharedMapping&& other) noexcept;
    SharedMapping& operator=(SharedMapping&& other) noexcept;
    SharedMapping(const SharedMapping&) = delete;
    SharedMapping& operator=(const SharedMapping&) = delete;
    ~SharedMapping();

    // createNew makes a zero-filled mapping of `size` bytes, for the owner
    // only; openExisting/openAndUnlink need an existing one of at least `size`.
    bool open(const std::string& name, uint32_t size, OpenMode mode, std::string* error);
    bool isOpen() const;
    // Maps the whole mapping; null with *error on failure.
    void* mapView(std::string* error);
    void unmapView();
    void* view() const { return base; }
    uint32_t size() const { return bytes; }
    // Removes the name (POSIX); a no-op on Windows, where names go with the
    // last handle.
    void removeName();
    void close();  // unmaps and closes; does not remove the name

private:
    intptr_t handle = -1;
    void* base = nullptr;
    uint32_t bytes = 0;
    std::string nativeName;
};

}  // namespace platform
