#pragma once
// The few operating-system services the writer and the companion library
// need, behind one small interface. posix/ and win32/ implement it; nothing
// outside platform/ includes an OS header.
//
// Every object is a move-only owner of its OS resource with an explicit
// close(); a second close() releases nothing. Failures carry a message that
// names the failing call ("shm_open: Permission denied").
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class WaitResult { signalled, timedOut, failed };

constexpr uint32_t infiniteWait = 0xFFFFFFFFu;

// Maps a name of the Windows form ("BrevantoTeradata_1_0",
// "Global\\S_BrevantoTeradata_1_0_Event") onto what the platform accepts. On
// POSIX: a leading '/', each '\\' becomes '.', so the kernel namespace prefix
// stays part of the name and no other '/' can occur. On Windows: unchanged.
// An empty text when the name has no native form: empty, holding a zero
// byte, or (POSIX) holding '/' or longer than 251 characters after the
// leading '/', the most a semaphore name can carry. Such a name fails to
// open; it is never truncated, which could make two names meet.
std::string nativeObjectName(const std::string& name);

// How an open call treats the name.
enum class OpenMode {
    createNew,         // fail when the name already exists
    openExisting,      // fail when it does not exist
    openAndUnlink,     // open, then remove the name at once (POSIX); the
                       // object lives on while handles are held
};

class SharedMapping {
public:
    SharedMapping() = default;
    SharedMapping(SharedMapping&& other) noexcept;
    SharedMapping& operator=(SharedMapping&& other) noexcept;
    SharedMapping(const SharedMapping&) = delete;
    SharedMapping& operator=(const SharedMapping&) = delete;
    ~SharedMapping();

    // createNew makes a zero-filled mapping of `size` bytes, for the owner
    // only; openExisting/openAndUnlink need an existing one of at least `size`.
    bool open(const std::string& name, uint32_t size, OpenMode mode, std::string* error);
    bool isOpen() const;
    // Maps the whole mapping; null with *error on failure.
    void* mapView(std::string* error);
    void unmapView();
    void* view() const { return base; }
    uint32_t size() const { return bytes; }
    // Removes the name (POSIX); a no-op on Windows, where names go with the
    // last handle.
    void removeName();
    void close();  // unmaps and closes; does not remove the name

private:
    intptr_t handle = -1;
    void* base = nullptr;
    uint32_t bytes = 0;
    std::string nativeName;
};

// Auto-reset event: set() leaves it signalled until one wait consumes it.
// Setting an already signalled event may, on POSIX, let one more wait through;
// waiters must re-check their condition after waking.
class NamedEvent {
public:
    NamedEvent() = default;
    NamedEvent(NamedEvent&& other) noexcept;
    NamedEvent& operator=(NamedEvent&& other) noexcept;
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;
    ~NamedEvent();

    bool open(const std::string& name, OpenMode mode, std::string* error);
    bool isOpen() const;
    bool set();
    WaitResult wait(uint32_t timeoutMs);
    void removeName();
    void close();

private:
    void* sem = nullptr;
    std::string nativeName;
};

// Counting semaphore with a maximum (releases beyond it fail). On POSIX the
// kernel knows no maximum: each handle enforces the one it was opened with,
// and two releases racing at the maximum may pass it by one.
class NamedSemaphore {
public:
    NamedSemaphore() = default;
    NamedSemaphore(NamedSemaphore&& other) noexcept;
    NamedSemaphore& operator=(NamedSemaphore&& other) noexcept;
    NamedSemaphore(const NamedSemaphore&) = delete;
    NamedSemaphore& operator=(const NamedSemaphore&) = delete;
    ~NamedSemaphore();

    // initial and maximum are used by createNew only.
    bool open(const std::string& name, OpenMode mode, int32_t initial, int32_t maximum,
              std::string* error);
    bool isOpen() const;
    bool release();
    WaitResult wait(uint32_t timeoutMs);
    void removeName();
    void close();

private:
    void* sem = nullptr;
    int32_t maximum = 0;
    std::string nativeName;
};

// A handle on a process that stays valid until close(), even after whoever
// started the process has reaped it or let its own handle go.
class ProcessHandle {
public:
    ProcessHandle() = default;
    ProcessHandle(ProcessHandle&& other) noexcept;
    ProcessHandle& operator=(ProcessHandle&& other) noexcept;
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;
    ~ProcessHandle();

    // Opens the process by id (Windows: OpenProcess/DuplicateHandle; Linux:
    // pidfd_open). Fails when it no longer exists.
    bool openPid(int64_t pid, std::string* error);
    bool isOpen() const;
    // signalled once the process has ended.
    WaitResult wait(uint32_t timeoutMs);
    bool isAlive();
    // A second handle on the same process, valid until its own close()
    // (Windows: DuplicateHandle; Linux: a duplicated pidfd). Closed with
    // *error on failure.
    ProcessHandle duplicate(std::string* error) const;
    void close();

private:
    intptr_t handle = -1;
    int64_t polledPid = -1;  // POSIX without pidfd: the id, watched by polling
};

// What a sweep for names left behind may take for one of its caller's
// mappings: a name of the caller's exact form, and a size that the mapping's
// first `headerBytes` bytes account for. Both are asked of anything the
// sweep finds, so they must not trust a byte of it.
struct LeftoverForm {
    bool (*isOwnName)(const std::string& name);
    uint32_t headerBytes;
    bool (*fitsHeader)(const uint8_t* header, uint64_t size);
    // At most this many candidates are examined per call, picked at random
    // from all there are, so a sweep costs little however many there are,
    // and none is passed over for good.
    size_t examineAtMost;
};

// Names (in the form given to SharedMapping::open) of mappings that a
// creator which has ended left behind. POSIX: a regular file of this
// process's own user whose name and size fit `form`, that no creator holds
// (a creator holds a shared lock on it from before it has a size until it
// closes it) and that no process has open or mapped. Nothing is opened that
// could block or lead elsewhere (a FIFO, a device, a symbolic link), and
// another user's file is never looked into. Windows: none, a name goes with
// its last handle.
std::vector<std::string> abandonedMappingNames(const LeftoverForm& form);
// Remove a name that its maker left behind (POSIX), when it still names a
// regular file of this process's own user; nothing on Windows. The
// semaphore form serves events too.
void removeLeftoverMappingName(const std::string& name);
void removeLeftoverSemaphoreName(const std::string& name);

int64_t currentProcessId();
int64_t parentProcessId();
// True while a process with that id exists.
bool processExists(int64_t pid);

// The short (8.3) form of a path on Windows; the path itself elsewhere. An
// empty text when it cannot be had.
std::string toShortPath(const std::string& utf8Path);

// The form of a program's path to start it by. Windows starts no program by
// a path of 260 characters (MAX_PATH) or more: such a path becomes its short
// form, or its "\\?\" form where its volume has no short names. Elsewhere
// the path itself.
std::string startablePath(const std::string& utf8Path);
// Why a program of that path may not start, beyond what the start's own
// error says (Windows: a path too long and without a short form); empty when
// nothing is known.
std::string startablePathCaveat(const std::string& utf8Path);

// The host's job: children added to it end with the host (Windows: a job
// object that kills its processes when its last handle closes; POSIX: a
// token, the kernel ends children prepared by prepareChildProcess). Null when
// it cannot be had.
void* createHostJob();
// Closes the job; on Windows this ends every process in it.
void closeHostJob(void* job);
// Adds the process to the job; false when it cannot (nothing else happens).
bool assignProcessToJob(void* job, int64_t pid);
// To be run in a new child process before it executes its program (POSIX:
// asks the kernel to end the child when its parent ends; Linux ties this to
// the thread that started the child, so children are started through
// startChild of child_process.h, from a thread that lasts as long as the
// process). Only async-signal-safe calls: it runs between fork and exec. A
// no-op on Windows.
void prepareChildProcess();

// Milliseconds of a monotonic clock.
uint64_t monotonicMillis();

// A shared library loaded by its path (UTF-8), for FastLoad's exits. It is
// never unloaded: what it keeps (a ring, its threads) may outlive any one
// user, so it stays until the process ends, and loading the same path again
// gives the same image. Null with *error (naming the failing call) when it
// cannot be loaded.
void* loadSharedLibrary(const std::string& utf8Path, std::string* error);
// The address of an exported function; null with *error when it has none.
void* sharedLibraryEntry(void* library, const char* name, std::string* error);

// For a process that holds a secret in memory (the FastLoad stand-in and its
// LOGON password): no core file or crash dump of it is written, so a crash
// does not put the secret on disk. POSIX: the process is made non-dumpable
// (Linux prctl PR_SET_DUMPABLE 0, which also keeps other processes of the
// same user from reading its memory; elsewhere a core size limit of 0).
// Windows: the error mode that turns off the fault dialog and Windows Error
// Reporting's report of a crash (SEM_NOGPFAULTERRORBOX); dumps that an
// administrator configured for every program are beyond a process's reach.
// False with *error when the call fails.
bool keepMemoryOutOfCrashDumps(std::string* error);

// True when both paths name one existing file, by whatever names: hard
// links, symbolic links, "." and ".." (POSIX: device and inode; Windows:
// volume serial number and file index). False when either does not exist.
bool sameFile(const std::string& utf8PathA, const std::string& utf8PathB);

// True when the path, its links followed, names something that writes go
// straight through to and that no file may replace: a device (/dev/null, a
// terminal, NUL, CON), a pipe or a socket. False for a regular file, a
// folder and a path that does not exist.
bool isStreamTarget(const std::string& utf8Path);

// A file that replaces whatever is at its path whole, or not at all: the
// bytes go to a file of their own in the target's folder, which commit()
// puts in the target's place in one rename. Until then an earlier file at
// the path stays as it was; close() without commit() removes what was
// written. On Linux the file has no name until commit() (O_TMPFILE), so a
// killed process leaves nothing behind; elsewhere a hidden name beside the
// target is used (cut to fit the folder's name limit), which a killed process
// leaves and the next create() in that folder removes once that process has
// ended. A symbolic link at the path is replaced, never followed. create()
// refuses at once a path that commit() could not replace: a folder, a name
// longer than the folder takes. The file that is replaced hands on its
// access: POSIX its mode and, where the process may give them, its owner and
// group; Windows its attributes and security (ReplaceFileW). A new file gets
// what a file made there gets (the umask's mode).
class ReplacementFile {
public:
    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    bool create(const std::string& utf8TargetPath, std::string* error);
    bool isOpen() const;
    bool write(const void* bytes, size_t size, std::string* error);
    // Closes the file and moves it onto the target path.
    bool commit(std::string* error);
    void close();

private:
    bool takeOverAccess(std::string* error);

    intptr_t handle = -1;
    std::string target;
    std::string temporary;  // empty while the file has no name
    unsigned newFileMode = 0;  // POSIX: the mode that the umask gives a new file
};

}  // namespace platform
