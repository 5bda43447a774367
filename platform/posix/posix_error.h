#pragma once
// The one place where errno becomes text for the POSIX implementation.
#include <string>

namespace platform::posix {

// "<call>: <strerror text>", e.g. "shm_open: Permission denied".
std::string errnoText(const char* call, int err);

// Stores text in *error when the caller asked for it.
void setError(std::string* error, const std::string& text);

// errnoText for the current errno, stored in *error; always false, so that
// failure paths can end in `return fail(error, "call")`.
bool fail(std::string* error, const char* call);

}  // namespace platform::posix
