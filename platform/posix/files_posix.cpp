// Same-file checks and whole-file replacement on POSIX.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/files.h"
#include "platform/posix/posix_error.h"
#include "platform/replacement_names.h"

namespace platform {

bool sameFile(const std::string& utf8PathA, const std::string& utf8PathB) {
    struct stat a {};
    struct stat b {};
    if (::stat(utf8PathA.c_str(), &a) != 0 || ::stat(utf8PathB.c_str(), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// /dev/stdout, /dev/fd/N and /proc/self/fd/N name a descriptor of this
// process, whatever is behind it. A replacement would be made in /dev or in
// /proc, beside the link: in /proc it cannot be, and in /dev (as root) it
// would put a regular file in place of the system's /dev/stdout, and the
// rows would never reach the file the descriptor names.
int ownDescriptorNamedBy(const std::string& utf8Path) {
    std::string path = utf8Path;
    for (int hop = 0; hop < 8; ++hop) {
        for (const char* folder : {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/"}) {
            if (path.rfind(folder, 0) != 0) continue;
            const std::string digits = path.substr(std::string(folder).size());
            if (digits.empty() || digits.size() > 9 ||
                digits.find_first_not_of("0123456789") != std::string::npos)
                return -1;
            const int descriptor = std::stoi(digits);
            const int flags = ::fcntl(descriptor, F_GETFL);
            return flags != -1 && (flags & O_ACCMODE) != O_RDONLY ? descriptor : -1;
        }
        char target[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
        if (length <= 0) return -1;
        const std::string next(target, static_cast<size_t>(length));
        const size_t slash = path.rfind('/');
        path =
            next[0] == '/' || slash == std::string::npos ? next : path.substr(0, slash + 1) + next;
    }
    return -1;
}

std::string reservedDeviceName(const std::string&) { return {}; }

bool isStreamTarget(const std::string& utf8Path) {
    struct stat info {};
    if (::stat(utf8Path.c_str(), &info) != 0) return false;
    if (S_ISREG(info.st_mode)) return ownDescriptorNamedBy(utf8Path) >= 0;
    return !S_ISDIR(info.st_mode);
}

namespace {

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The longest file name the folder takes.
size_t nameMaxOf(const std::string& folder) {
    const long max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return max > 0 ? static_cast<size_t>(max) : size_t{NAME_MAX};
}

// A name beside the target that no other run picks: the process id and a
// counter, tried until one is free.
std::string hiddenName(const std::string& target, unsigned attempt, size_t nameMax) {
    return folderOf(target) + "/" +
           detail::hiddenReplacementName(baseOf(target), static_cast<uint64_t>(::getpid()), attempt,
                                         nameMax);
}

// Hidden files that killed runs left in the folder. Only a regular file of
// this user, named as this code names them, whose process is gone and on
// which nobody holds the lock that every run takes on its own file: a run
// that still writes, or one between closing its file and renaming it, keeps
// it.
void removeLeftHiddenFiles(const std::string& folder) {
    DIR* entries = ::opendir(folder.c_str());
    if (entries == nullptr) return;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        uint64_t pid = 0;
        if (!detail::processIdOfHiddenName(name, &pid) ||
            pid == static_cast<uint64_t>(::getpid()) || pid > static_cast<uint64_t>(INT32_MAX))
            continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        const std::string path = folder + "/" + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(entries);
}

}  // namespace

ReplacementFile::~ReplacementFile() { close(); }

bool ReplacementFile::isOpen() const { return handle >= 0; }

bool ReplacementFile::create(const std::string& utf8TargetPath, std::string* error) {
    close();
    target = utf8TargetPath;
    const std::string folder = folderOf(target);
    // What would fail only at the rename, after the load, fails here.
    const size_t nameMax = nameMaxOf(folder);
    const std::string base = baseOf(target);
    if (base.empty() || base == "." || base == "..") {
        posix::setError(error, posix::errnoText("open", EISDIR));
        return false;
    }
    if (base.size() > nameMax) {
        posix::setError(error, posix::errnoText("open", ENAMETOOLONG));
        return false;
    }
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
        posix::setError(error, posix::errnoText("open", EISDIR));
        return false;
    }
    removeLeftHiddenFiles(folder);
    int fd = -1;
#ifdef O_TMPFILE
    fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#endif
    if (fd < 0) {
        // No unnamed files here (an old kernel, or a file system without
        // them): a hidden name that commit() renames.
        for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
            temporary = hiddenName(target, attempt, nameMax);
            fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd < 0) {
            temporary.clear();
            return posix::fail(error, "open");
        }
    }
    handle = fd;
    // The mode the umask gives a new file, read from the file itself (umask()
    // cannot be read without being set, which other threads would see).
    // Until commit() the file is the owner's alone: it may replace a file
    // that others may not read.
    struct stat own {};
    newFileMode = ::fstat(fd, &own) == 0 ? (own.st_mode & 0777) : 0600;
    if (::fchmod(fd, newFileMode & 0600) != 0) {
        const bool failed = posix::fail(error, "fchmod");
        close();
        return failed;
    }
    // Held until the file is closed: the next run's sweep of left files
    // passes over it.
    ::flock(fd, LOCK_EX | LOCK_NB);
    return true;
}

// The file at the target keeps its mode and, where this process may give
// it, its owner and group; a new file gets the mode that the umask gives.
// Set-id bits are never carried over onto a file of new contents.
bool ReplacementFile::takeOverAccess(std::string* error) {
    const int fd = static_cast<int>(handle);
    struct stat old {};
    mode_t mode = static_cast<mode_t>(newFileMode);
    if (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        mode = old.st_mode & 0777;
        struct stat own {};
        if (::fstat(fd, &own) == 0 && (own.st_uid != old.st_uid || own.st_gid != old.st_gid) &&
            ::fchown(fd, old.st_uid, old.st_gid) != 0)
            ::fchown(fd, static_cast<uid_t>(-1),
                     old.st_gid);  // at least the group, when it is ours
    }
    return ::fchmod(fd, mode) == 0 || posix::fail(error, "fchmod");
}

bool ReplacementFile::write(const void* bytes, size_t size, std::string* error) {
    if (handle < 0) {
        posix::setError(error, "write: the file is not open");
        return false;
    }
    const char* next = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t n = ::write(static_cast<int>(handle), next, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return posix::fail(error, "write");
        }
        next += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool ReplacementFile::commit(std::string* error) {
    if (handle < 0) {
        posix::setError(error, "commit: the file is not open");
        return false;
    }
    if (!takeOverAccess(error)) {
        close();
        return false;
    }
    if (temporary.empty()) {
        // linkat cannot replace a name, so the file first gets a hidden name
        // of its own, which the rename then moves onto the target.
        const std::string self = "/proc/self/fd/" + std::to_string(handle);
        for (unsigned attempt = 0; attempt < 100; ++attempt) {
            const std::string name = hiddenName(target, attempt, nameMaxOf(folderOf(target)));
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                temporary = name;
                break;
            }
            if (errno != EEXIST) {
                const bool failed = posix::fail(error, "linkat");
                close();
                return failed;
            }
        }
        if (temporary.empty()) {
            posix::setError(error, "linkat: no free name beside " + target);
            close();
            return false;
        }
    }
    if (::close(static_cast<int>(handle)) != 0) {
        handle = -1;
        const bool failed = posix::fail(error, "close");
        close();
        return failed;
    }
    handle = -1;
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const bool failed = posix::fail(error, "rename");
        close();
        return failed;
    }
    temporary.clear();
    return true;
}

void ReplacementFile::close() {
    if (handle >= 0) {
        ::close(static_cast<int>(handle));
        handle = -1;
    }
    if (!temporary.empty()) {
        ::unlink(temporary.c_str());
        temporary.clear();
    }
}

}  // namespace platform
