#pragma once
// Names that a maker which has ended left behind: finding and removing them.
// posix/ and win32/ implement it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// What a sweep for names left behind may take for one of its caller's
// mappings: a name of the caller's exact form, and a size that the mapping's
// first `headerBytes` bytes account for. Both are asked of anything the
// sweep finds, so they must not trust a byte of it.
struct LeftoverForm {
    bool (*isOwnName)(const std::string& name);
    uint32_t headerBytes;
    bool (*fitsHeader)(const uint8_t* header, uint64_t size);
    // At most this many candidates are examined per call, picked at random
    // from all there are, so a sweep costs little however many there are,
    // and none is passed over for good.
    size_t examineAtMost;
};

// Names (in the form given to SharedMapping::open) of mappings that a
// creator which has ended left behind. POSIX: a regular file of this
// process's own user whose name and size fit `form`, that no creator holds
// (a creator holds a shared lock on it from before it has a size until it
// closes it) and that no process has open or mapped. Nothing is opened that
// could block or lead elsewhere (a FIFO, a device, a symbolic link), and
// another user's file is never looked into. Windows: none, a name goes with
// its last handle.
std::vector<std::string> abandonedMappingNames(const LeftoverForm& form);
// Remove a name that its maker left behind (POSIX), when it still names a
// regular file of this process's own user; nothing on Windows. The
// semaphore form serves events too.
void removeLeftoverMappingName(const std::string& name);
void removeLeftoverSemaphoreName(const std::string& name);

}  // namespace platform
