#pragma once
#include <string>

namespace platform::posix {

// nativeObjectName, with a message naming the refused name when it has no
// POSIX form.
bool nativeNameOf(const std::string& name, std::string* native, std::string* error);

}  // namespace platform::posix
