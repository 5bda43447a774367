#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "platform/stop_signals.h"

namespace platform {

namespace {

// The write end of the watcher's pipe; the signal handler may only make
// async-signal-safe calls, so it hands the signal over as one byte.
std::atomic<int> wakeDescriptor{-1};

void onStopSignal(int signalNumber) {
    const int savedErrno = errno;
    const int fd = wakeDescriptor.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        const ssize_t ignored = write(fd, &byte, 1);
        (void)ignored;
    }
    errno = savedErrno;
}

constexpr unsigned char quitByte = 0;

}  // namespace

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

struct StopSignalWatcher::Impl {
    int pipeFds[2] = {-1, -1};
    struct sigaction oldInt {};
    struct sigaction oldTerm {};
    bool handlersInstalled = false;
    std::thread thread;
    Handler handler;
    std::atomic<int> status{0};

    void watch() {
        for (;;) {
            unsigned char byte = 0;
            const ssize_t r = read(pipeFds[0], &byte, 1);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0 || byte == quitByte) return;
            const int exitStatus = 128 + byte;
            int none = 0;
            if (status.compare_exchange_strong(none, exitStatus)) {
                if (handler) handler(exitStatus);
            } else {
                std::_Exit(exitStatus);
            }
        }
    }

    void closeFds() {
        for (int& fd : pipeFds) {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
    }
};

void StopSignalWatcher::ImplDeleter::operator()(Impl* state) const noexcept { delete state; }

bool StopSignalWatcher::start(Handler handler, std::string* error) {
    close();
    ImplPtr state(new Impl);
    state->handler = std::move(handler);
    if (pipe2(state->pipeFds, O_CLOEXEC) != 0) {
        if (error) *error = std::string("pipe2: ") + strerror(errno);
        return false;
    }
    int expected = -1;
    if (!wakeDescriptor.compare_exchange_strong(expected, state->pipeFds[1])) {
        if (error) *error = "another stop signal watcher is running";
        state->closeFds();
        return false;
    }
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (sigaction(SIGINT, &action, &state->oldInt) != 0 ||
        sigaction(SIGTERM, &action, &state->oldTerm) != 0) {
        if (error) *error = std::string("sigaction: ") + strerror(errno);
        sigaction(SIGINT, &state->oldInt, nullptr);
        wakeDescriptor.store(-1);
        state->closeFds();
        return false;
    }
    state->handlersInstalled = true;
    Impl* raw = state.get();
    state->thread = std::thread([raw] { raw->watch(); });
    impl = std::move(state);
    return true;
}

void StopSignalWatcher::close() {
    if (!impl) return;
    if (impl->handlersInstalled) {
        sigaction(SIGINT, &impl->oldInt, nullptr);
        sigaction(SIGTERM, &impl->oldTerm, nullptr);
        impl->handlersInstalled = false;
    }
    wakeDescriptor.store(-1);
    if (impl->thread.joinable()) {
        const ssize_t ignored = write(impl->pipeFds[1], &quitByte, 1);
        (void)ignored;
        impl->thread.join();
    }
    impl->closeFds();
    closedStatus = impl->status.load();
    impl.reset();
}

int StopSignalWatcher::exitStatus() const { return impl ? impl->status.load() : closedStatus; }

}  // namespace platform
