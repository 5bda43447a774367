#pragma once
// What a process tells its janitor, one message per write on a pipe: of a
// fixed size below PIPE_BUF, so that each arrives whole.
#include <signal.h>

#include <cstddef>

namespace platform::posix {

constexpr size_t janitorMessageSize = 256;
constexpr size_t janitorNameCapacity = janitorMessageSize - 2;
// The janitor program reads its messages from this descriptor.
constexpr int janitorInput = 3;
// The signals of the terminal and of a group kill: the janitor starts with
// them blocked, in a session of its own, and ignores them before it unblocks
// them, so that one sent to its owner's group in the instant before the
// session was made is dropped rather than taking the janitor with it.
constexpr int janitorHeldSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,
                                      SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU};

struct JanitorMessage {
    char op;    // 'a' adopt, 'f' forget
    char kind;  // NamedKind
    char name[janitorNameCapacity];
};
static_assert(sizeof(JanitorMessage) == janitorMessageSize, "one message, one atomic pipe write");

}  // namespace platform::posix
