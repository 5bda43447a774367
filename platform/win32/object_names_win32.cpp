// Windows takes the names as they are, kernel namespace prefix included. A
// zero byte would end the name early in the ANSI calls, so two names could
// meet: such a name has no Windows form.
#include "platform/object_names.h"
#include "platform/win32/native_name.h"

namespace platform {

std::string nativeObjectName(const std::string& name) {
    if (name.empty()) return {};
    for (const char c : name) {
        if (c == '\0') return {};
    }
    return name;
}

}  // namespace platform

namespace platform::win32 {

bool nativeNameOf(const std::string& name, std::string* native, std::string* error) {
    *native = nativeObjectName(name);
    if (!native->empty()) return true;
    if (error != nullptr)
        *error = "nativeObjectName: \"" + name + "\" is empty or holds a zero byte";
    return false;
}

}  // namespace platform::win32
