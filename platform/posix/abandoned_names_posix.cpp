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
#include <cerrno>
#include <csignal>
#include <fstream>
#include <limits>
#include <random>
#include <set>
#include <sstream>

#include "platform/clock.h"
#include "platform/leftover_names.h"
#include "platform/object_names.h"
#include "platform/posix/name_janitor.h"

namespace platform {

namespace {

constexpr const char* shmDirectory = "/dev/shm";
constexpr int safeOpenFlags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;

// Decimal digits only, at least one, no more than 19 of them.
bool parseDigits(const std::string& text, uint64_t* value) {
    if (text.empty() || text.size() > 19) return false;
    uint64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    *value = v;
    return true;
}

bool isOwnRegularFile(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

// A file of ours, found by its name in the directory, never by a link.
bool namesOwnRegularFile(int directory, const std::string& fileName) {
    struct stat st {};
    return ::fstatat(directory, fileName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           isOwnRegularFile(st);
}

// The name whose native form is "/" + fileName.
std::string nameOf(const std::string& fileName) {
    std::string name = fileName;
    for (char& c : name)
        if (c == '.') c = '\\';
    return name;
}

bool fitsHeader(int fd, const struct stat& st, const LeftoverForm& form) {
    std::vector<uint8_t> header(form.headerBytes);
    return st.st_size > 0 && static_cast<uint64_t>(st.st_size) >= form.headerBytes &&
           ::pread(fd, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size()) &&
           form.fitsHeader(header.data(), static_cast<uint64_t>(st.st_size));
}

// A mapping of ours that nobody locks, and either whose name says that its
// maker has ended, or whose header accounts for its size. A creator holds a
// shared lock from before the mapping has a size; the header is written last
// at creation, so a mapping being made by a creator that takes no lock (an
// older build) never fits, and one whose maker was killed while making it
// goes by its maker's end alone.
bool isUnlockedMapping(int directory, const std::string& fileName, const LeftoverForm& form) {
    const int fd = ::openat(directory, fileName.c_str(), safeOpenFlags);
    if (fd < 0) return false;
    struct stat st {};
    bool unlocked = false;
    const bool makerEnded =
        form.madeByEndedProcess != nullptr && form.madeByEndedProcess(nameOf(fileName));
    if (::fstat(fd, &st) == 0 && isOwnRegularFile(st) && (makerEnded || fitsHeader(fd, st, form)) &&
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

// Fields 3 (the state) and 22 (the start time in clock ticks after boot) of
// /proc/<pid>/stat, counted after the name in parentheses, which may hold
// anything, ')' and blanks included. False when there is no such process.
bool stateAndStart(const std::string& pid, char* state, uint64_t* start) {
    std::ifstream in("/proc/" + pid + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return false;
    const size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) return false;
    std::istringstream fields(stat.substr(nameEnd + 1));
    std::string field;
    for (int number = 3; number <= 22 && (fields >> field); ++number) {
        if (number == 3) *state = field.empty() ? '?' : field[0];
        if (number == 22) return parseDigits(field, start);
    }
    return false;
}

}  // namespace

std::string makerMark() {
    const std::string pid = std::to_string(::getpid());
    char state = 0;
    uint64_t start = 0;
    if (!stateAndStart(pid, &state, &start)) return {};
    return pid + "-" + std::to_string(start);
}

bool makerHasEnded(const std::string& mark) {
    const size_t dash = mark.find('-');
    uint64_t pid = 0, start = 0;
    if (dash == std::string::npos || !parseDigits(mark.substr(0, dash), &pid) || pid == 0 ||
        pid > static_cast<uint64_t>(std::numeric_limits<pid_t>::max()) ||
        !parseDigits(mark.substr(dash + 1), &start))
        return false;
    // Without a /proc of our own nothing can be told.
    char ownState = 0;
    uint64_t ownStart = 0;
    if (!stateAndStart("self", &ownState, &ownStart)) return false;
    char state = 0;
    uint64_t startNow = 0;
    if (!stateAndStart(std::to_string(pid), &state, &startNow)) {
        // Gone, unless the process is only hidden from us (hidepid): a
        // signal of 0 tells which.
        return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
    }
    return startNow != start || state == 'Z' || state == 'X';
}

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
