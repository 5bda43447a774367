// Shared libraries through dlopen; never dlclose'd (see shared_library.h).
#include <dlfcn.h>

#include "platform/posix/posix_error.h"
#include "platform/shared_library.h"

namespace platform {

namespace {

bool failWithDlerror(std::string* error, const char* call) {
    const char* text = dlerror();
    posix::setError(error, std::string(call) + ": " + (text != nullptr ? text : "unknown error"));
    return false;
}

}  // namespace

void* loadSharedLibrary(const std::string& utf8Path, std::string* error) {
    // Every symbol resolved now, so that a library missing one fails here
    // and not in the middle of a load; its symbols stay its own.
    void* library = dlopen(utf8Path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) failWithDlerror(error, "dlopen");
    return library;
}

void* sharedLibraryEntry(void* library, const char* name, std::string* error) {
    dlerror();
    void* entry = dlsym(library, name);
    if (entry == nullptr) failWithDlerror(error, "dlsym");
    return entry;
}

}  // namespace platform
