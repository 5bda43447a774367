#pragma once
// What a child started by Qt's process class needs of the OS: it ends with
// the host, and it may read its standard input from a pipe that the caller
// writes itself. posix/ and win32/ implement it; only the Qt build has it
// (brevanto_platform_qt).
#include <cstddef>
#include <cstdint>
#include <functional>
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

    // Once `process` has started: adds it to the host's `job` (createHostJob)
    // and only then lets it run. Windows: prepareChild has it created suspended,
    // so it runs no instruction outside the job; one that cannot be added is not
    // let run, and the caller ends it. POSIX: the kernel ties it to the host
    // already (prepareChildProcess); true. False with *error naming the call.
    bool admitChild(QProcess& process, void* job, std::string* error);

    // Runs `start`, which starts `process` and waits for its start, so that the
    // child is tied to this process rather than to the calling thread, and
    // returns once it has run. Linux ends a child prepared as above when the
    // thread that started it ends, so every child is started from one thread
    // that lasts as long as the process: a host may well end the thread that
    // started a load before another thread closes it. The process object is that
    // thread's while `start` runs and the caller's thread's again afterwards, so
    // it must have no parent, and nobody else may use it meanwhile. Elsewhere
    // `start` runs on the calling thread.
    void startChild(QProcess& process, const std::function<void()>& start);
    intptr_t readEnd = -1;
    intptr_t writeEnd = -1;
};

// Call before the process is started. The child ends with the host (POSIX:
// prepareChildProcess runs between fork and exec; Windows: the host's job
// object, to which admitChild adds the started process, does it). With
// `input`, the child's standard input is input's read end.
void prepareChild(QProcess& process, const ChildInput* input);

// Once `process` has started: adds it to the host's `job` (createHostJob)
// and only then lets it run. Windows: prepareChild has it created suspended,
// so it runs no instruction outside the job; one that cannot be added is not
// let run, and the caller ends it. POSIX: the kernel ties it to the host
// already (prepareChildProcess); true. False with *error naming the call.
bool admitChild(QProcess& process, void* job, std::string* error);

// Runs `start`, which starts `process` and waits for its start, so that the
// child is tied to this process rather than to the calling thread, and
// returns once it has run. Linux ends a child prepared as above when the
// thread that started it ends, so every child is started from one thread
// that lasts as long as the process: a host may well end the thread that
// started a load before another thread closes it. The process object is that
// thread's while `start` runs and the caller's thread's again afterwards, so
// it must have no parent, and nobody else may use it meanwhile. Elsewhere
// `start` runs on the calling thread.
void startChild(QProcess& process, const std::function<void()>& start);

}  // namespace platform
