// Same-file checks and whole-file replacement on Windows.
#include <windows.h>

#include <string>

#include "platform/files.h"
#include "platform/replacement_names.h"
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

std::string baseOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A path component holds at most 255 UTF-16 units; a UTF-8 text of n bytes
// never needs more than n of them.
constexpr size_t nameMax = 255;

std::string hiddenName(const std::string& target, unsigned attempt) {
    return folderOf(target) + "\\" +
           detail::hiddenReplacementName(baseOf(target), ::GetCurrentProcessId(), attempt, nameMax);
}

bool processHasEnded(DWORD pid) {
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process == nullptr) return ::GetLastError() == ERROR_INVALID_PARAMETER;
    const bool ended = ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    ::CloseHandle(process);
    return ended;
}

// Hidden files that killed runs left beside this target: by the exact name
// this code gives a file for this very target, of a process that has ended.
// The file is opened without sharing, so one that any process has open (a
// run that still writes, or anything else) stays; through that handle it is
// asked for its links (a file with another name stays) and deleted, so
// nothing can take its place in between.
void removeLeftHiddenFiles(const std::string& folder, const std::string& base) {
    const std::wstring pattern = win32::toWide(folder + "\\.*.tmp");
    if (pattern.empty()) return;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        const std::string name = win32::toUtf8(found.cFileName);
        uint64_t pid = 0;
        if (!detail::processIdOfHiddenName(name, &pid) || pid > 0xFFFFFFFFull ||
            pid == ::GetCurrentProcessId())
            continue;
        const size_t dash = name.rfind('-');
        const std::string counter = name.substr(dash + 1, name.size() - dash - 1 - 4);
        if (counter.size() > 9 ||
            detail::hiddenReplacementName(base, pid, static_cast<unsigned>(std::stoul(counter)),
                                          nameMax) != name ||
            !processHasEnded(static_cast<DWORD>(pid)))
            continue;
        const HANDLE file = ::CreateFileW(win32::toWide(folder + "\\" + name).c_str(),
                                          DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE) continue;
        BY_HANDLE_FILE_INFORMATION info{};
        if (::GetFileInformationByHandle(file, &info) && info.nNumberOfLinks == 1 &&
            !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
            FILE_DISPOSITION_INFO dispose{};
            dispose.DeleteFile = TRUE;
            ::SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose);
        }
        ::CloseHandle(file);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

}  // namespace

bool sameFile(const std::string& utf8PathA, const std::string& utf8PathB) {
    BY_HANDLE_FILE_INFORMATION a{};
    BY_HANDLE_FILE_INFORMATION b{};
    if (!identify(utf8PathA, &a) || !identify(utf8PathB, &b)) return false;
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

std::string reservedDeviceName(const std::string& utf8Path) {
    // The part before the first dot, without trailing blanks or a colon:
    // "nul.txt" and "CON :" name devices as well.
    std::string name = baseOf(utf8Path);
    name = name.substr(0, name.find('.'));
    while (!name.empty() && (name.back() == ' ' || name.back() == ':')) name.pop_back();
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (name == device) return name;
    if (name.size() == 4 && (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "LPT") == 0) &&
        name[3] >= '1' && name[3] <= '9')
        return name;
    return {};
}

// Windows has no names for a process's own handles.
int ownDescriptorNamedBy(const std::string&) { return -1; }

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
    // What would fail only at the move, after the load, fails here.
    const std::string base = baseOf(target);
    if (base.empty() || base == "." || base == "..") {
        win32::setError(error, "CreateFileW: the path names a folder");
        return false;
    }
    if (base.size() > nameMax && win32::toWide(base).size() > nameMax) {
        win32::setError(error, "CreateFileW: the file name is longer than 255 characters");
        return false;
    }
    const std::wstring wideTarget = win32::toWide(target);
    const DWORD existing =
        wideTarget.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(wideTarget.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY)) {
        win32::setError(error, "CreateFileW: the path names a folder");
        return false;
    }
    const std::string device = reservedDeviceName(target);
    if (!device.empty()) {
        win32::setError(error, "CreateFileW: the path names the device " + device +
                                   ", which no file can replace");
        return false;
    }
    if (existing != INVALID_FILE_ATTRIBUTES && !(existing & FILE_ATTRIBUTE_REPARSE_POINT)) {
        // A read-only file is the user's word that it stays as it is.
        if (existing & FILE_ATTRIBUTE_READONLY) {
            win32::setError(error,
                            "the file is read-only: clear its read-only attribute, or "
                            "name another file");
            return false;
        }
        // The replace opens the file for delete and write beside any other
        // users that share it; one that holds it without that sharing would
        // make the replace fail after the load.
        const HANDLE probe =
            ::CreateFileW(wideTarget.c_str(), GENERIC_WRITE | DELETE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (probe == INVALID_HANDLE_VALUE) {
            const DWORD why = ::GetLastError();
            if (why == ERROR_SHARING_VIOLATION || why == ERROR_LOCK_VIOLATION) {
                win32::setError(error,
                                "another program holds the file open (close it there, "
                                "or name another file)");
                return false;
            }
            return win32::fail(error, "CreateFileW");
        }
        ::CloseHandle(probe);
    }
    removeLeftHiddenFiles(folderOf(target), base);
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
    if (!takeOverAccess(error)) {
        close();
        return false;
    }
    temporary.clear();
    return true;
}

// The hidden attribute was for the file while it was being written. A file
// at the target hands on its attributes, and ReplaceFileW its security
// (DACL) and creation time; a new file keeps what the folder gave it.
bool ReplacementFile::takeOverAccess(std::string* error) {
    const std::wstring from = win32::toWide(temporary);
    const std::wstring to = win32::toWide(target);
    const DWORD old = ::GetFileAttributesW(to.c_str());
    const bool replacing = old != INVALID_FILE_ATTRIBUTES && !(old & FILE_ATTRIBUTE_DIRECTORY);
    const DWORD handedOn = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD attributes = replacing ? (old & handedOn) : 0;
    ::SetFileAttributesW(from.c_str(), attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL);
    if (replacing && ::ReplaceFileW(to.c_str(), from.c_str(), nullptr,
                                    REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
        return true;
    // Nothing to replace (or a file ReplaceFileW cannot take): a plain move.
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
        return win32::fail(error, "MoveFileExW");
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
