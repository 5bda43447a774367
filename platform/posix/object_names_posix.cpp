// POSIX names of the named objects. The Windows form carries a kernel
// namespace ("Global\\"); keeping it as "Global." means the writer's three
// objects per counter can never meet a name that was made without it.
#include <string>

#include "platform/object_names.h"
#include "platform/posix/native_name.h"

namespace platform {

namespace {

// glibc keeps a semaphore as /dev/shm/sem.<name>, and a file name holds at
// most 255 bytes, so 251 is the most that every kind of our objects can carry.
constexpr size_t maxNameLength = 251;

}  // namespace

std::string nativeObjectName(const std::string& name) {
    if (name.empty() || name.size() > maxNameLength) return {};
    std::string native;
    native.reserve(name.size() + 1);
    native += '/';
    for (const char c : name) {
        if (c == '/' || c == '\0') return {};
        native += c == '\\' ? '.' : c;
    }
    return native;
}

}  // namespace platform

namespace platform::posix {

bool nativeNameOf(const std::string& name, std::string* native, std::string* error) {
    *native = nativeObjectName(name);
    if (!native->empty()) return true;
    if (error != nullptr) {
        *error = "nativeObjectName: \"" + name +
                 "\" has no POSIX form (empty, holding '/' or a zero byte, or longer than " +
                 std::to_string(maxNameLength) + " characters)";
    }
    return false;
}

}  // namespace platform::posix
