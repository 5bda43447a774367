#pragma once
// The one place where GetLastError() becomes text for the Win32
// implementation.
#include <cstdint>
#include <string>

namespace platform::win32 {

// "<call>: <system message> (<code>)", e.g.
// "CreateFileMappingA: Access is denied. (5)".
std::string errorText(const char* call, uint32_t code);

// Stores text in *error when the caller asked for it.
void setError(std::string* error, const std::string& text);

// errorText for GetLastError(), stored in *error; always false.
bool fail(std::string* error, const char* call);

// Right after a Create...A call on a name: whether it made a new object. A
// handle to an existing object of that name is somebody else's, which we must
// neither feed nor read: it is closed again and the error says so.
bool createdNew(void* handle, const char* call, std::string* error);

}  // namespace platform::win32
