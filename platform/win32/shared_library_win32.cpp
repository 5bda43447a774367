// Shared libraries through LoadLibraryW; never freed (see shared_library.h).
#include <windows.h>

#include "platform/shared_library.h"
#include "platform/win32/win32_error.h"

namespace platform {

void* loadSharedLibrary(const std::string& utf8Path, std::string* error) {
    const int n =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Path.c_str(), -1, nullptr, 0);
    if (n <= 0) {
        win32::fail(error, "MultiByteToWideChar");
        return nullptr;
    }
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Path.c_str(), -1, wide.data(), n);
    HMODULE library = LoadLibraryW(wide.c_str());
    if (library == nullptr) win32::fail(error, "LoadLibraryW");
    return reinterpret_cast<void*>(library);
}

void* sharedLibraryEntry(void* library, const char* name, std::string* error) {
    FARPROC entry = GetProcAddress(reinterpret_cast<HMODULE>(library), name);
    if (entry == nullptr) win32::fail(error, "GetProcAddress");
    return reinterpret_cast<void*>(entry);
}

}  // namespace platform
