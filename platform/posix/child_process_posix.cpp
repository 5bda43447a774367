// A child of the host: ended by the kernel when the host ends (not when the
// thread that happened to start it ends), its standard input a pipe of ours.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QProcess>
#include <QThread>
#include <condition_variable>
#include <mutex>

#include "platform/child_process.h"
#include "platform/host_job.h"
#include "platform/posix/posix_error.h"

namespace platform {

namespace {

// Starts children one at a time, from a thread that is never ended. It is
// never deleted either: a QThread destroyed while it runs ends the process.
class ChildStarter : public QThread {
public:
    void startOnThisThread(QProcess& process, const std::function<void()>& start) {
        std::lock_guard<std::mutex> oneAtATime(callerMutex);
        QThread* const home = QThread::currentThread();
        process.moveToThread(this);
        std::unique_lock<std::mutex> lock(jobMutex);
        job = [&] {
            start();
            // Only the object's own thread may hand it on.
            process.moveToThread(home);
        };
        jobChanged.notify_all();
        jobChanged.wait(lock, [&] { return !job; });
    }

private:
    void run() override {
        std::unique_lock<std::mutex> lock(jobMutex);
        for (;;) {
            jobChanged.wait(lock, [&] { return static_cast<bool>(job); });
            job();
            job = nullptr;
            jobChanged.notify_all();
        }
    }

    std::mutex callerMutex;
    std::mutex jobMutex;
    std::condition_variable jobChanged;
    std::function<void()> job;
};

ChildStarter* childStarter() {
    static ChildStarter* const starter = [] {
        auto* made = new ChildStarter;
        made->setObjectName(QStringLiteral("child starter"));
        made->start();
        return made;
    }();
    return starter;
}

}  // namespace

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

bool admitChild(QProcess&, void*, std::string*) { return true; }

void startChild(QProcess& process, const std::function<void()>& start) {
    childStarter()->startOnThisThread(process, start);
}

}  // namespace platform
