// The janitor program: started by a process that makes named objects, with
// the read end of a pipe as descriptor 3 and nothing else. It keeps the names
// that process adopts and has not forgotten, and removes them once the pipe
// reads end of file: that process has ended, however it ended.
//
// A program of its own, not a fork of its owner: a fork would hold a copy of
// all its owner's memory, the passwords the owner has read included, for as
// long as the owner lives. Its owner has it ignore the signals of the
// terminal and of a group kill and puts it in a session of its own before
// it starts.
#include <semaphore.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/janitor_message.h"
#include "platform/posix/name_janitor.h"

namespace {

using platform::posix::JanitorMessage;

constexpr int tableSize = 256;
JanitorMessage table[tableSize];

bool readWhole(int fd, JanitorMessage* m) {
    size_t got = 0;
    auto* bytes = reinterpret_cast<char*>(m);
    while (got < sizeof *m) {
        const ssize_t n = ::read(fd, bytes + got, sizeof *m - got);
        if (n > 0) {
            got += static_cast<size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

}  // namespace

int main() {
    JanitorMessage m;
    while (readWhole(platform::posix::janitorInput, &m)) {
        m.name[platform::posix::janitorNameCapacity - 1] = '\0';
        if (m.op == 'a') {
            for (JanitorMessage& slot : table) {
                if (slot.op == 0) {
                    slot = m;
                    break;
                }
            }
        } else {
            // One entry per adoption: a name adopted for a creation that then
            // failed (it was somebody else's) is forgotten without taking the
            // entry of our own object of that name with it.
            for (JanitorMessage& slot : table) {
                if (slot.op != 0 && std::strcmp(slot.name, m.name) == 0) {
                    slot.op = 0;
                    break;
                }
            }
        }
    }
    // Semaphores (the counters' events and locks) first, mappings last: a
    // sweep finds a ring's counters only through its mapping's name, so while
    // any counter of a ring is left its mapping must stand, even when this
    // program is slow or stopped half way.
    for (const bool mappings : {false, true}) {
        for (const JanitorMessage& slot : table) {
            if (slot.op == 0) continue;
            const bool isMapping =
                slot.kind == static_cast<char>(platform::posix::NamedKind::mapping);
            if (isMapping != mappings) continue;
            if (isMapping)
                ::shm_unlink(slot.name);
            else
                ::sem_unlink(slot.name);
        }
    }
    return 0;
}
