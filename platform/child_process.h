#pragma once
// What a child started by Qt's process class needs of the OS: it ends with
// the host, and it may read its standard input from a pipe that the caller
// writes itself. posix/ and win32/ implement it; only the Qt build has it
// (brevanto_platform_qt).
#include <cstddef>
#include <cstdint>
#include <string>

class QProcess;

namespace platform {

// A pipe whose read end becomes a child's standard input. The caller writes
// the input from a buffer of its own, so that no copy of it is left in a
// process object's buffers. One thread writes; close() only once no write runs.
class ChildInput {
public:
    ChildInput() = default;
    ChildInput(const ChildInput&) = delete;
    ChildInput& operator=(const ChildInput&) = delete;
    ~ChildInput();

    bool open(std::string* error);
    bool isOpen() const;
    // Once the child has started: the parent's copy of the read end goes, so
    // that a write fails instead of waiting when the child has gone.
    void closeReadEnd();
    // Writes every byte, waiting while the pipe is full; false once the child
    // has closed its end (never a signal).
    bool writeAll(const char* data, size_t size);
    // The child reads end of file once it has read what was written.
    void closeWriteEnd();
    void close();

private:
    friend void prepareChild(QProcess& process, const ChildInput* input);
    intptr_t readEnd = -1;
    intptr_t writeEnd = -1;
};

// Call before the process is started. The child ends with the host (POSIX:
// prepareChildProcess runs between fork and exec; Windows: the host's job
// object, to which the started process is added, does it). With `input`, the
// child's standard input is input's read end.
void prepareChild(QProcess& process, const ChildInput* input);

}  // namespace platform
