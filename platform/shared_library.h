#pragma once
// Shared libraries loaded by path, for FastLoad's exits.
// posix/ and win32/ implement it.
#include <string>

namespace platform {

// A shared library loaded by its path (UTF-8), for FastLoad's exits. It is
// never unloaded: what it keeps (a ring, its threads) may outlive any one
// user, so it stays until the process ends, and loading the same path again
// gives the same image. Null with *error (naming the failing call) when it
// cannot be loaded.
void* loadSharedLibrary(const std::string& utf8Path, std::string* error);
// The address of an exported function; null with *error when it has none.
void* sharedLibraryEntry(void* library, const char* name, std::string* error);

}  // namespace platform
