// Same-file checks and whole-file replacement on Windows.
#include <windows.h>

#include <string>

#include "platform/os.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_error.h"

namespace platform {

namespace {

// Opened for no access at all, so that a file that others hold open, or a
// folder, can still be asked who it is.
HANDLE openForQuery(const std::string& utf8Path) {
    const std::wstring path = win32::toWide(utf8Path);
    if (path.empty()) return INVALID_HANDLE_VALUE;
    return ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool identify(const std::string& utf8Path, BY_HANDLE_FILE_INFORMATION* info) {
    const HANDLE file = openForQuery(utf8Path);
    if (file == INVALID_HANDLE_VALUE) return false;
    const BOOL ok = ::GetFileInformationByHandle(file, info);
    ::CloseHandle(file);
    return ok != 0;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    return path.substr(0, slash);
}

std::string hiddenName(const std::string& target, unsigned attempt) {
    const size_t slash = target.find_last_of("/\\");
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    return folderOf(target) + "\\." + base + "." + std::to_string(::GetCurrentProcessId()) + "-" +
           std::to_string(attempt) + ".tmp";
}

}  // namespace

bool sameFile(const std::string& utf8PathA, const std::string& utf8PathB) {
    BY_HANDLE_FILE_INFORMATION a{};
    BY_HANDLE_FILE_INFORMATION b{};
    if (!identify(utf8PathA, &a) || !identify(utf8PathB, &b)) return false;
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

bool isStreamTarget(const std::string& utf8Path) {
    const HANDLE file = openForQuery(utf8Path);
    if (file == INVALID_HANDLE_VALUE) return false;
    const DWORD type = ::GetFileType(file);
    ::CloseHandle(file);
    // Disk files and folders are FILE_TYPE_DISK; NUL and CON are character
    // devices, named pipes FILE_TYPE_PIPE.
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

ReplacementFile::~ReplacementFile() { close(); }

bool ReplacementFile::isOpen() const { return handle != -1; }

bool ReplacementFile::create(const std::string& utf8TargetPath, std::string* error) {
    close();
    target = utf8TargetPath;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string name = hiddenName(target, attempt);
        const std::wstring wide = win32::toWide(name);
        if (wide.empty()) {
            win32::setError(error, "CreateFileW: the path is not valid UTF-8");
            return false;
        }
        const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            handle = reinterpret_cast<intptr_t>(file);
            temporary = name;
            return true;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS) return win32::fail(error, "CreateFileW");
    }
    win32::setError(error, "CreateFileW: no free name beside " + target);
    return false;
}

bool ReplacementFile::write(const void* bytes, size_t size, std::string* error) {
    if (handle == -1) {
        win32::setError(error, "WriteFile: the file is not open");
        return false;
    }
    const char* next = static_cast<const char*>(bytes);
    while (size > 0) {
        const DWORD piece = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!::WriteFile(reinterpret_cast<HANDLE>(handle), next, piece, &written, nullptr))
            return win32::fail(error, "WriteFile");
        next += written;
        size -= written;
    }
    return true;
}

bool ReplacementFile::commit(std::string* error) {
    if (handle == -1) {
        win32::setError(error, "commit: the file is not open");
        return false;
    }
    const BOOL closed = ::CloseHandle(reinterpret_cast<HANDLE>(handle));
    handle = -1;
    if (!closed) {
        const bool failed = win32::fail(error, "CloseHandle");
        close();
        return failed;
    }
    // The hidden attribute was for the file while it was being written.
    const std::wstring from = win32::toWide(temporary);
    ::SetFileAttributesW(from.c_str(), FILE_ATTRIBUTE_NORMAL);
    const std::wstring to = win32::toWide(target);
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        const bool failed = win32::fail(error, "MoveFileExW");
        close();
        return failed;
    }
    temporary.clear();
    return true;
}

void ReplacementFile::close() {
    if (handle != -1) {
        ::CloseHandle(reinterpret_cast<HANDLE>(handle));
        handle = -1;
    }
    if (!temporary.empty()) {
        ::DeleteFileW(win32::toWide(temporary).c_str());
        temporary.clear();
    }
}

}  // namespace platform
