#pragma once
#include <string>

namespace platform::win32 {

// nativeObjectName, with a message naming the refused name when it has no
// Windows form.
bool nativeNameOf(const std::string& name, std::string* native, std::string* error);

}  // namespace platform::win32
