#pragma once
// What a command-line host needs of the operating system beyond what the
// writer needs: whether standard error is a terminal, and turning stop signals
// into a call on a thread of ours. posix/ and win32/ implement them.
#include <functional>
#include <memory>
#include <string>

namespace platform {

bool standardErrorIsTerminal();

// Watches for SIGINT and SIGTERM while a run goes on. The first one calls the
// handler on the watcher's own thread with the exit status a shell reports for
// that signal (130, 143), so that the handler may block (it aborts the action);
// a second one ends the process at once with that status.
class StopSignalWatcher {
public:
    using Handler = std::function<void(int exitStatus)>;

    StopSignalWatcher();
    ~StopSignalWatcher();
    StopSignalWatcher(StopSignalWatcher&&) noexcept;
    StopSignalWatcher& operator=(StopSignalWatcher&&) noexcept;
    StopSignalWatcher(const StopSignalWatcher&) = delete;
    StopSignalWatcher& operator=(const StopSignalWatcher&) = delete;

    // One watcher at a time per process.
    bool start(Handler handler, std::string* error);
    // Puts the signals' former handling back and ends the thread.
    void close();
    // The exit status of the first signal, 0 while none came.
    int exitStatus() const;

private:
    struct Impl;
    // Impl is whole only in its platform's file; the deleter lets the shared
    // owners move and destroy it without seeing it.
    struct ImplDeleter {
        void operator()(Impl* state) const noexcept;
    };
    using ImplPtr = std::unique_ptr<Impl, ImplDeleter>;
    ImplPtr impl;
    int closedStatus = 0;
};

}  // namespace platform
