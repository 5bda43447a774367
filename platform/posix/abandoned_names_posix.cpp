// Whatever a killed creator's janitor could not remove (the janitor killed
// with it, or a group kill that came before the janitor existed) stays in
// /dev/shm until reboot. The creator's shared lock on its mapping tells a
// live mapping from a left one; a creator that takes no lock (an older
// build) still has its mapping open or mapped, which /proc tells. glibc keeps
// shm_open's objects in /dev/shm and a semaphore "/x" as /dev/shm/sem.x.
#include <dirent.h>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "platform/os.h"
#include "platform/posix/name_janitor.h"

namespace platform {

namespace {

constexpr const char* shmDirectory = "/dev/shm";

// A mapping of that file name nobody holds: opened without creating it, it
// has its size (so its creator locked it before), and an exclusive lock is
// to be had. The size is looked at first, so that a creator between its
// shm_open and its lock never finds the lock taken.
bool isAbandoned(const std::string& fileName) {
    const std::string native = "/" + fileName;
    const int fd = ::shm_open(native.c_str(), O_RDONLY, 0);
    if (fd < 0) return false;
    struct stat st {};
    bool abandoned = false;
    if (::fstat(fd, &st) == 0 && st.st_size > 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        abandoned = true;
        ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    return abandoned;
}

bool holdsOpen(const std::string& pidDirectory, const std::string& path) {
    const std::string fdDirectory = pidDirectory + "/fd";
    DIR* fds = ::opendir(fdDirectory.c_str());
    if (fds == nullptr) return false;
    bool held = false;
    char target[4096];
    while (const dirent* fd = ::readdir(fds)) {
        if (fd->d_name[0] == '.') continue;
        const std::string link = fdDirectory + "/" + fd->d_name;
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
        if (n > 0 && static_cast<size_t>(n) >= path.size() &&
            std::string(target, static_cast<size_t>(n)).compare(0, path.size(), path) == 0 &&
            (static_cast<size_t>(n) == path.size() || target[path.size()] == ' ')) {
            held = true;
            break;
        }
    }
    ::closedir(fds);
    return held;
}

bool holdsMapped(const std::string& pidDirectory, const std::string& path) {
    std::ifstream maps(pidDirectory + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const size_t at = line.find(path);
        // The whole name: another ring's name may begin with this one.
        if (at != std::string::npos &&
            (at + path.size() == line.size() || line[at + path.size()] == ' '))
            return true;
    }
    return false;
}

// True when some process that this one may look at has the file open or
// mapped: an older build's creator, which takes no lock, or a reader.
bool usedByAnyProcess(const std::string& fileName) {
    const std::string path = std::string(shmDirectory) + "/" + fileName;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return true;  // cannot tell: leave it
    bool used = false;
    while (const dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        const std::string pidDirectory = std::string("/proc/") + entry->d_name;
        if (holdsOpen(pidDirectory, path) || holdsMapped(pidDirectory, path)) {
            used = true;
            break;
        }
    }
    ::closedir(proc);
    return used;
}

// The name whose native form is "/" + fileName.
std::string nameOf(const std::string& fileName) {
    std::string name = fileName;
    for (char& c : name)
        if (c == '.') c = '\\';
    return name;
}

}  // namespace

std::vector<std::string> abandonedMappingNames(const std::string& prefix) {
    std::vector<std::string> names;
    if (prefix.empty()) return names;
    const std::string filePrefix = nativeObjectName(prefix).substr(1);
    if (filePrefix.empty()) return names;
    DIR* dir = ::opendir(shmDirectory);
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string fileName = entry->d_name;
        if (fileName.compare(0, filePrefix.size(), filePrefix) != 0) continue;
        if (isAbandoned(fileName) && !usedByAnyProcess(fileName)) names.push_back(nameOf(fileName));
    }
    ::closedir(dir);
    return names;
}

void removeLeftoverMappingName(const std::string& name) {
    const std::string native = nativeObjectName(name);
    if (native.empty()) return;
    ::shm_unlink(native.c_str());
    posix::janitorForget(native);
}

void removeLeftoverSemaphoreName(const std::string& name) {
    const std::string native = nativeObjectName(name);
    if (native.empty()) return;
    ::sem_unlink(native.c_str());
    posix::janitorForget(native);
}

}  // namespace platform
