// Whatever a killed creator's janitor could not remove (the janitor killed
// with it, or a group kill that came before the janitor existed) stays in
// /dev/shm until reboot. The creator's shared lock on its mapping tells a
// live mapping from a left one; glibc keeps shm_open's objects in /dev/shm
// and a semaphore "/x" as /dev/shm/sem.x.
#include <dirent.h>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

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
        if (isAbandoned(fileName)) names.push_back(nameOf(fileName));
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
