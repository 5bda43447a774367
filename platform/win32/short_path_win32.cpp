// The 8.3 form of a path, so that a path with blanks can stand unquoted in a
// FastLoad script.
#include <windows.h>

#include <string>

#include "platform/program_paths.h"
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

namespace {

// CreateProcess takes a program's path of fewer characters than this, the
// terminating null aside; a longer one it reports as not found.
constexpr size_t longestStartablePath = MAX_PATH - 1;

bool isTooLong(const std::string& utf8Path) {
    return toWide(utf8Path).size() > longestStartablePath;
}

// "\\?\C:\..." for a full path with a drive, "\\?\UNC\server\..." for a
// share; such a path is taken as it stands, so it must be full and hold
// backslashes only.
std::string extendedForm(const std::string& utf8Path) {
    const std::wstring wide = toWide(utf8Path);
    const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return {};
    std::wstring full(needed, L'\0');
    const DWORD written = ::GetFullPathNameW(wide.c_str(), needed, &full[0], nullptr);
    if (written == 0 || written >= needed) return {};
    full.resize(written);
    for (wchar_t& c : full)
        if (c == L'/') c = L'\\';
    if (full.rfind(L"\\\\?\\", 0) == 0) return toUtf8(full);
    if (full.rfind(L"\\\\", 0) == 0) return toUtf8(L"\\\\?\\UNC\\" + full.substr(2));
    return toUtf8(L"\\\\?\\" + full);
}

}  // namespace

std::string startablePath(const std::string& utf8Path) {
    if (!isTooLong(utf8Path)) return utf8Path;
    const std::string shortPath = toShortPath(utf8Path);
    if (!shortPath.empty() && !isTooLong(shortPath)) return shortPath;
    const std::string extended = extendedForm(utf8Path);
    return extended.empty() ? utf8Path : extended;
}

std::string startablePathCaveat(const std::string& utf8Path) {
    // CreateProcessW says only "Access denied" of a folder.
    const std::wstring wide = toWide(utf8Path);
    const DWORD attributes =
        wide.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return "the path names a folder, not a program";
    if (!isTooLong(utf8Path)) return {};
    const std::string shortPath = toShortPath(utf8Path);
    const bool hasShortForm = !shortPath.empty() && !isTooLong(shortPath);
    return "the path is " + std::to_string(toWide(utf8Path).size()) +
           " characters long, more than the " + std::to_string(longestStartablePath) +
           " Windows starts a program by; " +
           (hasShortForm ? "its short form did not start either"
                         : "it has no short form (8.3 names are off on its volume, or the file "
                           "is not there), and its \\\\?\\ form did not start either");
}

}  // namespace platform
