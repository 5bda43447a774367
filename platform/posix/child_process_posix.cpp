// A child of the host: ended by the kernel when the host ends, its standard
// input a pipe of ours.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QProcess>

#include "platform/child_process.h"
#include "platform/os.h"
#include "platform/posix/posix_error.h"

namespace platform {

ChildInput::~ChildInput() { close(); }

bool ChildInput::open(std::string* error) {
    close();
    int fds[2];
    // Close-on-exec: only the child's standard input, made in the child,
    // survives an exec.
    if (::pipe2(fds, O_CLOEXEC) != 0) return posix::fail(error, "pipe2");
    readEnd = fds[0];
    writeEnd = fds[1];
    return true;
}

bool ChildInput::isOpen() const { return writeEnd >= 0; }

void ChildInput::closeReadEnd() {
    if (readEnd >= 0) ::close(static_cast<int>(readEnd));
    readEnd = -1;
}

bool ChildInput::writeAll(const char* data, size_t size) {
    if (writeEnd < 0) return false;
    // A child that has gone must not take this process with it: SIGPIPE is
    // held back for this thread and a pending one swallowed.
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    bool ok = true;
    while (size > 0) {
        const ssize_t n = ::write(static_cast<int>(writeEnd), data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            ok = false;
            break;
        }
    }
    if (!ok && errno == EPIPE) {
        const timespec zero{0, 0};
        sigtimedwait(&pipeSignal, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return ok;
}

void ChildInput::closeWriteEnd() {
    if (writeEnd >= 0) ::close(static_cast<int>(writeEnd));
    writeEnd = -1;
}

void ChildInput::close() {
    closeReadEnd();
    closeWriteEnd();
}

void prepareChild(QProcess& process, const ChildInput* input) {
    const int fd = input != nullptr ? static_cast<int>(input->readEnd) : -1;
    // Runs between fork and exec, after the process object has set up the
    // standard channels: only async-signal-safe calls.
    process.setChildProcessModifier([fd] {
        if (fd >= 0) ::dup2(fd, 0);
        prepareChildProcess();
    });
}

}  // namespace platform
