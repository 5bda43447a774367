// The 8.3 form of a path, so that a path with blanks can stand unquoted in a
// FastLoad script.
#include <windows.h>

#include <string>

#include "platform/os.h"

namespace platform {

namespace {

std::wstring toWide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                             static_cast<int>(utf8.size()), nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                          &wide[0], length);
    return wide;
}

std::string toUtf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                             nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string utf8(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], length,
                          nullptr, nullptr);
    return utf8;
}

}  // namespace

std::string toShortPath(const std::string& utf8Path) {
    const std::wstring path = toWide(utf8Path);
    if (path.empty()) return {};
    // Without a buffer the call answers the length needed, the terminating
    // null included.
    const DWORD needed = ::GetShortPathNameW(path.c_str(), nullptr, 0);
    if (needed == 0) return {};
    std::wstring shortPath(needed, L'\0');
    const DWORD written = ::GetShortPathNameW(path.c_str(), &shortPath[0], needed);
    // 0 is a failure; a value of `needed` or more means the path changed
    // between the calls and the text would be cut.
    if (written == 0 || written >= needed) return {};
    // The answer counts no terminating null: it is the text without it.
    shortPath.resize(written);
    return toUtf8(shortPath);
}

}  // namespace platform
