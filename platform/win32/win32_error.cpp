#include "platform/win32/win32_error.h"

#include <windows.h>

namespace platform::win32 {

std::string errorText(const char* call, uint32_t code) {
    char buffer[512] = {};
    DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                         MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, sizeof buffer, nullptr);
    // System messages end in "\r\n".
    while (length > 0 && (buffer[length - 1] == '\r' || buffer[length - 1] == '\n')) --length;
    std::string text(call);
    text += ": ";
    text += length > 0 ? std::string(buffer, length) : std::string("error");
    text += " (" + std::to_string(code) + ")";
    return text;
}

void setError(std::string* error, const std::string& text) {
    if (error != nullptr) *error = text;
}

bool fail(std::string* error, const char* call) {
    setError(error, errorText(call, ::GetLastError()));
    return false;
}

bool createdNew(void* handle, const char* call, std::string* error) {
    if (handle == nullptr) return fail(error, call);
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(handle);
        setError(error, errorText(call, ERROR_ALREADY_EXISTS));
        return false;
    }
    return true;
}

}  // namespace platform::win32
