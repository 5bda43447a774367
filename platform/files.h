#pragma once
// Files: whether two paths name one file, whether a path is a stream, and
// a file that replaces its target whole or not at all.
// posix/ and win32/ implement it. Owners are move-only with an explicit
// close(); failures name the failing call ("shm_open: Permission denied").
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// True when both paths name one existing file, by whatever names: hard
// links, symbolic links, "." and ".." (POSIX: device and inode; Windows:
// volume serial number and file index). False when either does not exist.
bool sameFile(const std::string& utf8PathA, const std::string& utf8PathB);

// True when the path, its links followed, names something that writes go
// straight through to and that no file may replace: a device (/dev/null, a
// terminal, NUL, CON), a pipe or a socket, or (POSIX) a name of one of this
// process's descriptors (/dev/stdout, /dev/fd/N), whatever file it holds.
// False for a regular file by any other name, a folder and a path that does
// not exist.
bool isStreamTarget(const std::string& utf8Path);

// Windows: the DOS device that the path's last part names in any folder
// (NUL, CON, PRN, AUX, COM1 to COM9, LPT1 to LPT9, CONIN$, CONOUT$; any
// case, an extension or trailing blanks after it), upper-cased. Empty for
// any other path, and always on POSIX, whose devices are files in /dev.
std::string reservedDeviceName(const std::string& utf8Path);

// The descriptor of this process, open for writing, that the path names, its
// links followed (/dev/stdout, /dev/fd/N, /proc/self/fd/N), or -1; always -1
// on Windows.
// Writes to such a path belong on the descriptor itself, which shares its
// position with the other writers of that file.
int ownDescriptorNamedBy(const std::string& utf8Path);

// A file that replaces whatever is at its path whole, or not at all: the
// bytes go to a file of their own in the target's folder, which commit()
// puts in the target's place in one rename. Until then an earlier file at
// the path stays as it was; close() without commit() removes what was
// written. On Linux the file has no name until commit() (O_TMPFILE), so a
// killed process leaves nothing behind; elsewhere a hidden name beside the
// target is used (cut to fit the folder's name limit), which a killed process
// leaves and the next create() for the same target removes once that process
// has ended: only a file that this code made for that target, as its name
// and (Linux) a mark on the file itself say (an extended attribute with the
// run's boot, pid namespace, pid, start time and target name), a regular
// file of this user with no hard link, not locked by its run (which holds its
// lock until the file has the target's name) and open in no other process.
// A symbolic link at the path is replaced, never followed. create()
// refuses at once a path that commit() could not replace: a folder, a name
// longer than the folder takes; on Windows also a file that is read-only
// or that another program holds open without the sharing a replace needs
// (as a spreadsheet holds the file it shows), and a device name (CON).
// The file that is replaced hands on its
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
    std::string temporary;     // empty while the file has no name
    unsigned newFileMode = 0;  // POSIX: the mode that the umask gives a new file
};

}  // namespace platform
