// The 8.3 form of a path, so that a path with blanks can stand unquoted in a
// FastLoad script.
#include <windows.h>

#include <string>

#include "platform/os.h"
#include "platform/win32/wide_text.h"

namespace platform {

using win32::toUtf8;
using win32::toWide;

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
