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

#include "platform/fault_injection.h"
#include "platform/files.h"
#include "platform/posix/posix_error.h"
#include "platform/replacement_names.h"

#if defined(__linux__)
#include <sys/xattr.h>
#endif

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

// The mark that says which run made a hidden file, an extended attribute that
// only this code writes: "1 <boot id> <pid namespace> <pid> <start time>
// <target name>". The sweep below removes nothing without it, so a file that
// merely looks like one of ours (another program's, a copy, a file from
// before marks) stays. A file system without user attributes takes no mark:
// what a killed run leaves there stays for the user to remove.
constexpr char markAttribute[] = "user.brevanto.replacement";

std::string readText(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string();
    char buffer[1024];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// When the process started, in clock ticks since boot (field 22 of its
// stat): with the pid, a name that no later process of this boot shares.
// Empty when not known.
std::string startTimeOf(uint64_t pid) {
    const std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
    const size_t name = stat.rfind(')');
    if (name == std::string::npos) return std::string();
    size_t at = name + 1;
    // Field 3 (the state) follows the name; the start time is field 22.
    for (int field = 3; field < 22 && at != std::string::npos; ++field) at = stat.find(' ', at + 1);
    if (at == std::string::npos) return std::string();
    const size_t end = stat.find(' ', at + 1);
    return stat.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

// The boot and the pid namespace of this process: a pid means the same
// process only within both. "-" where the system does not say.
const std::string& thisRunsWorld() {
    static const std::string world = [] {
        std::string boot = readText("/proc/sys/kernel/random/boot_id");
        while (!boot.empty() && (boot.back() == '\n' || boot.back() == ' ')) boot.pop_back();
        char link[128];
        const ssize_t n = ::readlink("/proc/self/ns/pid", link, sizeof link - 1);
        const std::string space = n > 0 ? std::string(link, static_cast<size_t>(n)) : "-";
        return (boot.empty() ? std::string("-") : boot) + " " + space;
    }();
    return world;
}

std::string markText(uint64_t pid, const std::string& start, const std::string& base) {
    return "1 " + thisRunsWorld() + " " + std::to_string(pid) + " " + start + " " + base;
}

void markAsThisRuns(int fd, const std::string& base) {
#if defined(__linux__)
    const uint64_t pid = static_cast<uint64_t>(::getpid());
    const std::string mark = markText(pid, startTimeOf(pid), base);
    // Without the mark the file is only never swept.
    ::fsetxattr(fd, markAttribute, mark.data(), mark.size(), 0);
#else
    (void)fd;
    (void)base;
#endif
}

void unmark(int fd) {
#if defined(__linux__)
    ::fremovexattr(fd, markAttribute);
#else
    (void)fd;
#endif
}

// The start time that the mark on the opened file gives for a run of this
// boot and pid namespace with this pid and target; false for any other mark
// or none.
bool markedByARunHere(int fd, uint64_t pid, const std::string& base, std::string* start) {
#if defined(__linux__)
    char mark[1024];
    const ssize_t n = ::fgetxattr(fd, markAttribute, mark, sizeof mark);
    if (n <= 0) return false;
    const std::string text(mark, static_cast<size_t>(n));
    const std::string head = "1 " + thisRunsWorld() + " " + std::to_string(pid) + " ";
    if (text.compare(0, head.size(), head) != 0) return false;
    const size_t blank = text.find(' ', head.size());
    if (blank == std::string::npos || text.compare(blank + 1, std::string::npos, base) != 0)
        return false;
    *start = text.substr(head.size(), blank - head.size());
    return !start->empty();
#else
    (void)fd;
    (void)pid;
    (void)base;
    (void)start;
    return false;
#endif
}

// The run that marked the file has ended: no process has its pid, or the
// one that has it started at another time (the pid was used again).
bool runHasEnded(uint64_t pid, const std::string& start) {
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return true;
    const std::string now = startTimeOf(pid);
    return !now.empty() && now != start;
}

// No descriptor of any process but this one's `fd` has the file open:
// Linux grants a write lease only then. Where leases are not to be had (a
// network file system) the run's lock and its mark have to do.
bool openNowhereElse(int fd) {
#if defined(__linux__)
    // A lease break would signal this process; SIGURG by default does nothing.
    ::fcntl(fd, F_SETSIG, SIGURG);
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) != 0) return errno == EINVAL || errno == ENOSYS;
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    return true;
#else
    (void)fd;
    return true;
#endif
}

// Hidden files that killed runs left beside this target. Only one that this
// code made for a target of this very name, by the name it gives them, that
// holds its mark of a run of this boot and pid namespace that has ended; a
// regular file of this user with no other name (no hard link), on which
// nobody holds the lock that every run takes on its own file, and that no
// other process has open. Anything else stays: another program's file, a
// copy, a file of a run in a container that shares the folder.
void removeLeftHiddenFiles(const std::string& folder, const std::string& base, size_t nameMax) {
    DIR* entries = ::opendir(folder.c_str());
    if (entries == nullptr) return;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        uint64_t pid = 0;
        if (!detail::processIdOfHiddenName(name, &pid) ||
            pid == static_cast<uint64_t>(::getpid()) || pid > static_cast<uint64_t>(INT32_MAX))
            continue;
        // The exact name this code gives a file for this target: the same
        // base, the pid and the counter written as it writes them.
        const size_t dash = name.rfind('-');
        const std::string counter = name.substr(dash + 1, name.size() - dash - 1 - 4);
        if (counter.size() > 9 ||
            detail::hiddenReplacementName(base, pid, static_cast<unsigned>(std::stoul(counter)),
                                          nameMax) != name)
            continue;
        const std::string path = folder + "/" + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {};
        struct stat named {};
        std::string start;
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
            opened.st_nlink == 1 && markedByARunHere(fd, pid, base, &start) &&
            runHasEnded(pid, start) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && openNowhereElse(fd) &&
            ::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino)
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
    removeLeftHiddenFiles(folder, base, nameMax);
    int fd = -1;
#ifdef O_TMPFILE
    if (!detail::injectedFailure(OsCall::unnamedFile, "open(O_TMPFILE)", nullptr))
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
    // Before anything is written: a run killed from here on leaves a file
    // that the next run for this target can tell as this one's.
    markAsThisRuns(fd, base);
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
    // Held until the file has its target's name (commit keeps it past the
    // close): the next run's sweep of left files passes over it.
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
    // The lock goes with the last descriptor of the file: a second one keeps
    // it from the close (which reports a write that failed late, as on a
    // network file system) until the file has the target's name, so that no
    // sweep of another run finds the hidden name unlocked in between.
    const int lockKeeper = ::fcntl(static_cast<int>(handle), F_DUPFD_CLOEXEC, 0);
    if (::close(static_cast<int>(handle)) != 0) {
        handle = -1;
        const bool failed = posix::fail(error, "close");
        if (lockKeeper >= 0) ::close(lockKeeper);
        close();
        return failed;
    }
    handle = -1;
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const bool failed = posix::fail(error, "rename");
        if (lockKeeper >= 0) ::close(lockKeeper);
        close();
        return failed;
    }
    temporary.clear();
    if (lockKeeper >= 0) {
        // The mark was for the hidden name; the target keeps no trace of it.
        unmark(lockKeeper);
        ::close(lockKeeper);
    }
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
