#pragma once
// Names of the named objects (mappings, events, semaphores) as the platform
// takes them, and how an open call treats a name.
// posix/ and win32/ implement it.
#include <string>

namespace platform {

// Maps a name of the Windows form ("BrevantoTeradata_1_0",
// "Global\\S_BrevantoTeradata_1_0_Event") onto what the platform accepts. On
// POSIX: a leading '/', each '\\' becomes '.', so the kernel namespace prefix
// stays part of the name and no other '/' can occur. On Windows: unchanged.
// An empty text when the name has no native form: empty, holding a zero
// byte, or (POSIX) holding '/' or longer than 251 characters after the
// leading '/', the most a semaphore name can carry. Such a name fails to
// open; it is never truncated, which could make two names meet.
std::string nativeObjectName(const std::string& name);

// How an open call treats the name.
enum class OpenMode {
    createNew,      // fail when the name already exists
    openExisting,   // fail when it does not exist
    openAndUnlink,  // open, then remove the name at once (POSIX); the
                    // object lives on while handles are held
};

}  // namespace platform
