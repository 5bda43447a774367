// Same-file checks and whole-file replacement on POSIX.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/os.h"
#include "platform/posix/posix_error.h"

namespace platform {

bool sameFile(const std::string& utf8PathA, const std::string& utf8PathB) {
    struct stat a {};
    struct stat b {};
    if (::stat(utf8PathA.c_str(), &a) != 0 || ::stat(utf8PathB.c_str(), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool isStreamTarget(const std::string& utf8Path) {
    struct stat info {};
    if (::stat(utf8Path.c_str(), &info) != 0) return false;
    return !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

namespace {

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A name beside the target that no other run picks: the process id and a
// counter, tried until one is free.
std::string hiddenName(const std::string& target, unsigned attempt) {
    const std::string folder = folderOf(target);
    const size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    return folder + "/." + base + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) +
           ".tmp";
}

}  // namespace

ReplacementFile::~ReplacementFile() { close(); }

bool ReplacementFile::isOpen() const { return handle >= 0; }

bool ReplacementFile::create(const std::string& utf8TargetPath, std::string* error) {
    close();
    target = utf8TargetPath;
    int fd = -1;
#ifdef O_TMPFILE
    fd = ::open(folderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#endif
    if (fd < 0) {
        // No unnamed files here (an old kernel, or a file system without
        // them): a hidden name that commit() renames.
        for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
            temporary = hiddenName(target, attempt);
            fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd < 0) {
            temporary.clear();
            return posix::fail(error, "open");
        }
    }
    handle = fd;
    return true;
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
    if (temporary.empty()) {
        // linkat cannot replace a name, so the file first gets a hidden name
        // of its own, which the rename then moves onto the target.
        const std::string self = "/proc/self/fd/" + std::to_string(handle);
        for (unsigned attempt = 0; attempt < 100; ++attempt) {
            const std::string name = hiddenName(target, attempt);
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
