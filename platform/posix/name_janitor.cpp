// The janitor is the program brevanto-name-janitor (name_janitor_main.cpp),
// found beside the binary that holds this code and started at the first
// name to adopt, holding only the read end of a pipe. Messages of a fixed
// size below PIPE_BUF arrive whole; end of file means this process has
// ended, and the janitor removes what is left. Without the program there is
// no janitor: whatever a killed process leaves goes with the next load's
// sweep.
//
// posix_spawn, not fork: glibc starts the child in this process's memory
// (clone with CLONE_VM | CLONE_VFORK) up to its exec, so a host with a large
// heap neither copies its page tables nor takes a copy-on-write fault on
// every page it writes afterwards, all on the load's way to FastLoad.
#include "platform/posix/name_janitor.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/posix/janitor_message.h"

namespace platform::posix {
namespace {

constexpr const char* janitorProgramName = "brevanto-name-janitor";

std::mutex janitorMutex;
int janitorPipe = -1;
bool janitorTried = false;

// The janitor program's path: beside the plug-in or program this code is
// linked into. Empty when it is not there.
std::string janitorProgramPath() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&janitorAdopt), &info) == 0 || info.dli_fname == nullptr)
        return {};
    char resolved[PATH_MAX];
    if (::realpath(info.dli_fname, resolved) == nullptr) return {};
    std::string path = resolved;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    path.resize(slash + 1);
    path += janitorProgramName;
    return ::access(path.c_str(), X_OK) == 0 ? path : std::string();
}

// A Ctrl-C or Ctrl-\ in the terminal, a hang-up, or a kill of the whole
// process group (a service manager's stop) must not take the janitor with
// its owner: see janitorHeldSignals. What is left when even that fails (a
// SIGKILL before the session is made, or a name made in the instant of the
// kill and not yet adopted) is removed by the next creator.
void heldSignals(sigset_t* set) {
    sigemptyset(set);
    for (const int signalNumber : janitorHeldSignals) sigaddset(set, signalNumber);
}

// Under janitorMutex.
int janitor() {
    if (janitorTried) return janitorPipe;
    janitorTried = true;
    const std::string program = janitorProgramPath();
    if (program.empty()) return -1;
    int fds[2];
    // Close-on-exec: no child that execs (FastLoad) may keep the write end.
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    // Neither init allocates anything on glibc, nor fails.
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
    sigset_t blocked;
    heldSignals(&blocked);
    bool ready =
        posix_spawnattr_setflags(
            &attributes, static_cast<short>(POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK)) == 0 &&
        posix_spawnattr_setsigmask(&attributes, &blocked) == 0;
    // Keep no other descriptor of the owner: a pipe end held there would
    // keep the owner's children (or a test runner) waiting for an end of
    // file. A dup2 onto itself clears close-on-exec too.
    ready = ready && posix_spawn_file_actions_adddup2(&actions, fds[0], janitorInput) == 0;
    for (int fd = 0; ready && fd < janitorInput; ++fd)
        ready = posix_spawn_file_actions_addclose(&actions, fd) == 0;
    ready = ready && posix_spawn_file_actions_addclosefrom_np(&actions, janitorInput + 1) == 0;
    pid_t pid = -1;
    if (ready) {
        char* const argv[] = {const_cast<char*>(janitorProgramName), nullptr};
        char* const noEnvironment[] = {nullptr};
        ready =
            ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, noEnvironment) == 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(fds[0]);
    if (!ready) {
        ::close(fds[1]);
        return -1;
    }
    janitorPipe = fds[1];
    return janitorPipe;
}

void send(char op, const std::string& nativeName, NamedKind kind) {
    if (nativeName.empty() || nativeName.size() >= janitorNameCapacity) return;
    JanitorMessage m{};
    m.op = op;
    m.kind = static_cast<char>(kind);
    std::memcpy(m.name, nativeName.data(), nativeName.size());
    std::lock_guard<std::mutex> lock(janitorMutex);
    // Nothing to forget where no janitor was ever asked to adopt.
    if (op == 'f' && !janitorTried) return;
    const int fd = janitor();
    if (fd < 0) return;
    // A janitor that has gone must not take this process with it.
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    ssize_t n;
    do {
        n = ::write(fd, &m, sizeof m);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && errno == EPIPE) {
        // Swallow the pending SIGPIPE before unblocking it.
        const timespec zero{0, 0};
        sigtimedwait(&pipeSignal, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

void janitorAdopt(const std::string& nativeName, NamedKind kind) { send('a', nativeName, kind); }

void janitorForget(const std::string& nativeName) { send('f', nativeName, NamedKind::mapping); }

}  // namespace platform::posix
