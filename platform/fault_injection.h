#pragma once
// A seam through which tests make a chosen OS call fail, so that every
// failure path of making and opening named objects can be reached on every
// platform. Nothing is armed unless a test arms it; the check then costs one
// relaxed load per call, and it sits only on calls that make or open objects,
// never on a wait or a signal.
#include <string>

namespace platform {

// The calls a test may fail, each named after what it does on every platform
// (the POSIX and Win32 calls in the comments).
enum class OsCall : int {
    createMapping,    // shm_open(O_CREAT) / CreateFileMappingA
    openMapping,      // shm_open / OpenFileMappingA
    reserveMapping,   // posix_fallocate / (the commit of CreateFileMappingA)
    mapView,          // mmap / MapViewOfFile
    createEvent,      // sem_open(O_CREAT) / CreateEventA
    openEvent,        // sem_open / OpenEventA
    createSemaphore,  // sem_open(O_CREAT) / CreateSemaphoreA
    openSemaphore,    // sem_open / OpenSemaphoreA
    unnamedFile,      // open(O_TMPFILE) / (none: Windows always names the file)
    count
};

// Tests only: after `skip` more calls of `call` have gone through, the next
// one fails as the OS would (with a message that says it was injected); the
// ones after it work again. Arming a call again replaces what was armed.
void failCallAfter(OsCall call, int skip);
inline void failNextCall(OsCall call) { failCallAfter(call, 0); }
// Disarms every call.
void clearInjectedFailures();

namespace detail {
// For the implementations: true, with *error naming nativeCall, when this
// call is the one to fail.
bool injectedFailure(OsCall call, const char* nativeCall, std::string* error);
}  // namespace detail

}  // namespace platform
