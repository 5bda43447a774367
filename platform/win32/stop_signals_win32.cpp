// Ctrl-C, Ctrl-Break and the console window closing as stop requests. Windows
// calls a console control handler on a thread of its own, so the handler may
// block there as the contract allows.
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/stop_signals.h"

namespace platform {

namespace {

// The statuses a POSIX shell reports for SIGINT and SIGTERM, so that the
// console's exit status means the same on every platform.
constexpr int interruptStatus = 130;
constexpr int terminateStatus = 143;

struct Watch {
    std::mutex mutex;  // held while a handler call runs; close waits for it
    StopSignalWatcher::Handler handler;
    std::atomic<int> status{0};
    bool active = false;
};

Watch& watch() {
    static Watch w;
    return w;
}

BOOL WINAPI onControl(DWORD event) {
    const int exitStatus = event == CTRL_C_EVENT ? interruptStatus : terminateStatus;
    Watch& w = watch();
    int none = 0;
    if (!w.status.compare_exchange_strong(none, exitStatus)) std::_Exit(exitStatus);
    std::lock_guard<std::mutex> lock(w.mutex);
    if (w.active && w.handler) w.handler(exitStatus);
    return TRUE;
}

}  // namespace

bool standardErrorIsTerminal() {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

struct StopSignalWatcher::Impl {
    bool installed = false;
};

void StopSignalWatcher::ImplDeleter::operator()(Impl* state) const noexcept { delete state; }

bool StopSignalWatcher::start(Handler handler, std::string* error) {
    close();
    Watch& w = watch();
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        if (w.active) {
            if (error) *error = "another stop signal watcher is running";
            return false;
        }
        w.handler = std::move(handler);
        w.status.store(0);
        w.active = true;
    }
    if (!::SetConsoleCtrlHandler(onControl, TRUE)) {
        if (error) *error = "SetConsoleCtrlHandler: error " + std::to_string(::GetLastError());
        std::lock_guard<std::mutex> lock(w.mutex);
        w.active = false;
        w.handler = nullptr;
        return false;
    }
    impl.reset(new Impl);
    impl->installed = true;
    return true;
}

void StopSignalWatcher::close() {
    if (!impl) return;
    Watch& w = watch();
    if (impl->installed) ::SetConsoleCtrlHandler(onControl, FALSE);
    {
        // A handler call that already runs ends before the watcher does.
        std::lock_guard<std::mutex> lock(w.mutex);
        w.active = false;
        w.handler = nullptr;
    }
    closedStatus = w.status.load();
    impl.reset();
}

int StopSignalWatcher::exitStatus() const { return impl ? watch().status.load() : closedStatus; }

}  // namespace platform
