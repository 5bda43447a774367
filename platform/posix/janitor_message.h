#pragma once
// What a process tells its janitor, one message per write on a pipe: of a
// fixed size below PIPE_BUF, so that each arrives whole.
#include <cstddef>

namespace platform::posix {

constexpr size_t janitorMessageSize = 256;
constexpr size_t janitorNameCapacity = janitorMessageSize - 2;
// The janitor program reads its messages from this descriptor.
constexpr int janitorInput = 3;

struct JanitorMessage {
    char op;    // 'a' adopt, 'f' forget
    char kind;  // NamedKind
    char name[janitorNameCapacity];
};
static_assert(sizeof(JanitorMessage) == janitorMessageSize, "one message, one atomic pipe write");

}  // namespace platform::posix
