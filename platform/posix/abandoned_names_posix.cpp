// Whatever a killed creator's janitor could not remove (the janitor killed
// with it, or a group kill that came before the janitor existed) stays in
// /dev/shm until reboot. The creator's shared lock on its mapping tells a
// live mapping from a left one; a creator that takes no lock (an older
// build) still has its mapping open or mapped, which /proc tells. glibc keeps
// shm_open's objects in /dev/shm and a semaphore "/x" as /dev/shm/sem.x.
//
// /dev/shm is writable by every local user, so nothing in it is trusted: a
// name is looked at without opening it first, only a regular file of our own
// user is opened, and then without following a link or waiting on the other
// end of a FIFO. In the sticky /dev/shm no other user can remove or replace
// a file of ours, so what was checked stays so until we remove it.
#include <dirent.h>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <set>

#include "platform/object_names.h"
#include "platform/leftover_names.h"
#include "platform/clock.h"
#include "platform/posix/name_janitor.h"

namespace platform {

namespace {

constexpr const char* shmDirectory = "/dev/shm";
constexpr int safeOpenFlags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;

bool isOwnRegularFile(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

// A file of ours, found by its name in the directory, never by a link.
bool namesOwnRegularFile(int directory, const std::string& fileName) {
    struct stat st {};
    return ::fstatat(directory, fileName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           isOwnRegularFile(st);
}

// A mapping of ours whose header accounts for its size and that nobody
// locks: its creator, which holds a shared lock from before the mapping has
// a size, has ended. The header is written last at creation, so a mapping
// being made never fits.
bool isUnlockedMapping(int directory, const std::string& fileName, const LeftoverForm& form) {
    const int fd = ::openat(directory, fileName.c_str(), safeOpenFlags);
    if (fd < 0) return false;
    struct stat st {};
    bool unlocked = false;
    std::vector<uint8_t> header(form.headerBytes);
    if (::fstat(fd, &st) == 0 && isOwnRegularFile(st) && st.st_size > 0 &&
        static_cast<uint64_t>(st.st_size) >= form.headerBytes &&
        ::pread(fd, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size()) &&
        form.fitsHeader(header.data(), static_cast<uint64_t>(st.st_size)) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        unlocked = true;
        ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    return unlocked;
}

// The path that a descriptor's link or a maps line names, without the
// "(deleted)" that a removed name gets.
std::string withoutDeletedMark(std::string path) {
    static const std::string mark = " (deleted)";
    if (path.size() > mark.size() &&
        path.compare(path.size() - mark.size(), mark.size(), mark) == 0)
        path.resize(path.size() - mark.size());
    return path;
}

void dropOpenOnes(const std::string& pidDirectory, std::set<std::string>* paths) {
    const std::string fdDirectory = pidDirectory + "/fd";
    DIR* fds = ::opendir(fdDirectory.c_str());
    if (fds == nullptr) return;
    char target[4096];
    while (const dirent* fd = ::readdir(fds)) {
        if (fd->d_name[0] == '.') continue;
        const std::string link = fdDirectory + "/" + fd->d_name;
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
        if (n > 0) paths->erase(withoutDeletedMark(std::string(target, static_cast<size_t>(n))));
    }
    ::closedir(fds);
}

void dropMappedOnes(const std::string& pidDirectory, std::set<std::string>* paths) {
    std::ifstream maps(pidDirectory + "/maps");
    std::string line;
    const std::string directory = std::string(shmDirectory) + "/";
    while (std::getline(maps, line)) {
        const size_t at = line.find(directory);
        if (at != std::string::npos) paths->erase(withoutDeletedMark(line.substr(at)));
    }
}

// Of `paths`, those that no process which this one may look at has open or
// mapped: an older build's creator, which takes no lock, or a reader. One
// pass over /proc for all of them.
void dropUsedOnes(std::set<std::string>* paths) {
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        paths->clear();  // cannot tell: leave them all
        return;
    }
    while (!paths->empty()) {
        const dirent* entry = ::readdir(proc);
        if (entry == nullptr) break;
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        const std::string pidDirectory = std::string("/proc/") + entry->d_name;
        dropOpenOnes(pidDirectory, paths);
        dropMappedOnes(pidDirectory, paths);
    }
    ::closedir(proc);
}

// The name whose native form is "/" + fileName.
std::string nameOf(const std::string& fileName) {
    std::string name = fileName;
    for (char& c : name)
        if (c == '.') c = '\\';
    return name;
}

// Removes the file that `native` names in /dev/shm under `filePrefix` only
// while it is a regular file of ours: root's sweep must never take another
// user's file of that name.
template <typename Unlink>
void removeOwnName(const std::string& name, const char* filePrefix, Unlink unlink) {
    const std::string native = nativeObjectName(name);
    if (native.empty()) return;
    const int directory = ::open(shmDirectory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return;
    const bool ours = namesOwnRegularFile(directory, filePrefix + native.substr(1));
    ::close(directory);
    if (!ours) return;
    unlink(native.c_str());
    posix::janitorForget(native);
}

}  // namespace

std::vector<std::string> abandonedMappingNames(const LeftoverForm& form) {
    std::vector<std::string> names;
    if (form.isOwnName == nullptr || form.fitsHeader == nullptr || form.examineAtMost == 0)
        return names;
    DIR* dir = ::opendir(shmDirectory);
    if (dir == nullptr) return names;
    const int directory = ::dirfd(dir);
    // Looking at a name costs a string compare and a stat without opening
    // anything; only our own regular files of the exact form are candidates.
    std::vector<std::string> candidates;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
        const std::string fileName = entry->d_name;
        if (!form.isOwnName(nameOf(fileName))) continue;
        if (namesOwnRegularFile(directory, fileName)) candidates.push_back(fileName);
    }
    if (candidates.size() > form.examineAtMost) {
        std::minstd_rand random(static_cast<unsigned>(monotonicMillis()) ^
                                static_cast<unsigned>(::getpid()));
        std::shuffle(candidates.begin(), candidates.end(), random);
        candidates.resize(form.examineAtMost);
    }
    std::set<std::string> unlocked;
    for (const std::string& fileName : candidates)
        if (isUnlockedMapping(directory, fileName, form))
            unlocked.insert(std::string(shmDirectory) + "/" + fileName);
    ::closedir(dir);
    if (!unlocked.empty()) dropUsedOnes(&unlocked);
    const size_t directoryLength = std::string(shmDirectory).size() + 1;
    for (const std::string& path : unlocked) names.push_back(nameOf(path.substr(directoryLength)));
    return names;
}

void removeLeftoverMappingName(const std::string& name) {
    removeOwnName(name, "", [](const char* native) { ::shm_unlink(native); });
}

void removeLeftoverSemaphoreName(const std::string& name) {
    removeOwnName(name, "sem.", [](const char* native) { ::sem_unlink(native); });
}

}  // namespace platform
