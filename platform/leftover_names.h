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
    // True when the name says who made it (makerMark) and that maker has
    // ended (makerHasEnded): its mapping is then taken whatever its size and
    // header say, since a maker killed while making it leaves a mapping that
    // no header accounts for yet. Null: the header alone decides.
    bool (*madeByEndedProcess)(const std::string& name);
};

// A mark of this process, to be carried in the names it makes, that tells
// it from every other process this machine has run since its names began
// (POSIX: "<process id>-<start time in clock ticks after boot>", digits and
// one '-'; /dev/shm does not outlive a boot). Empty when it cannot be told
// (no /proc), and on Windows, where a name goes with its last handle.
std::string makerMark();
// True when `mark` (a makerMark) names a process that has ended: no process
// has its id, the one that has it started at another time (the id was used
// again), or it is a zombie that holds nothing any more. False when that
// cannot be told, or the mark is not of makerMark's form.
bool makerHasEnded(const std::string& mark);

// Names (in the form given to SharedMapping::open) of mappings that a
// creator which has ended left behind. POSIX: a regular file of this
// process's own user whose name and size fit `form` (or whose name says that
// its maker has ended), that no creator holds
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
