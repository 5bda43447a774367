// The janitor is the program brevanto-name-janitor (name_janitor_main.cpp),
// found beside the binary that holds this code and started at the first
// name to adopt, holding only the read end of a pipe. Messages of a fixed
// size below PIPE_BUF arrive whole; end of file means this process has
// ended, and the janitor removes what is left. Without the program there is
// no janitor: whatever a killed process leaves goes with the next load's
// sweep.
//
// Between fork and exec the child may only use async-signal-safe calls (the
// parent may have other threads): sigaction, setsid, dup2, close, execve;
// everything it needs is made before the fork.
#include "platform/posix/name_janitor.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/posix/janitor_message.h"

namespace platform::posix {
namespace {

constexpr const char* janitorProgramName = "brevanto-name-janitor";

std::mutex janitorMutex;
int janitorPipe = -1;
pid_t janitorPid = -1;
bool janitorTried = false;
// The names the running janitor holds, with how often each was adopted.
std::unordered_map<std::string, int> adoptedNames;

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

[[noreturn]] void becomeJanitor(int readEnd, const char* program) {
    // A Ctrl-C or Ctrl-\ in the terminal, a hang-up, or a kill of the whole
    // process group (a service manager's stop) must not take the janitor with
    // its owner: it ignores what it can (an ignored signal stays ignored
    // across exec), then leaves the group and the terminal for a session of
    // its own. Its owner makes no name before the janitor is there (see
    // janitor()); what is left when even that fails (the janitor missing or
    // killed on its own) is removed by the next creator.
    // The signals arrive blocked (see janitor()): one sent to the group
    // before setsid stays pending, and is dropped once it is ignored.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (const int signalNumber :
         {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
        ::sigaction(signalNumber, &ignore, nullptr);
    ::setsid();
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Keep no other descriptor of the owner: a pipe end held here would keep
    // the owner's children (or a test runner) waiting for an end of file.
    // dup2 clears close-on-exec on the copy.
    if (readEnd != janitorInput) {
        ::dup2(readEnd, janitorInput);
    } else {
        ::fcntl(janitorInput, F_SETFD, 0);
    }
    for (int fd = 0; fd < janitorInput; ++fd) ::close(fd);
    if (::syscall(SYS_close_range, static_cast<unsigned>(janitorInput + 1), ~0u, 0u) != 0)
        for (int fd = janitorInput + 1; fd < 4096; ++fd) ::close(fd);
    char* const argv[] = {const_cast<char*>(janitorProgramName), nullptr};
    char* const noEnvironment[] = {nullptr};
    ::execve(program, argv, noEnvironment);
    ::_exit(127);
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
    // Its write end goes in the child as it closes what it does not keep,
    // which is after setsid, or as the child dies: its end of file tells
    // this process that the janitor has left the group. Until then a group
    // kill (SIGKILL cannot be ignored) would take the janitor too, and every
    // name made meanwhile would stay; so no name is made before it.
    int left[2];
    if (::pipe2(left, O_CLOEXEC) != 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return -1;
    }
    // The child starts with the group's signals blocked, so that none can
    // end it before it has left the group; this thread gets them once the
    // fork is done.
    sigset_t groupSignals, previous;
    sigemptyset(&groupSignals);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU})
        sigaddset(&groupSignals, signalNumber);
    pthread_sigmask(SIG_BLOCK, &groupSignals, &previous);
    const pid_t pid = ::fork();
    if (pid == 0) becomeJanitor(fds[0], program.c_str());
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(fds[0]);
    ::close(left[1]);
    if (pid < 0) {
        ::close(left[0]);
        ::close(fds[1]);
        return -1;
    }
    char none;
    while (::read(left[0], &none, 1) < 0 && errno == EINTR) {
    }
    ::close(left[0]);
    janitorPipe = fds[1];
    janitorPid = pid;
    return janitorPipe;
}

// Under janitorMutex, once the janitor holds no name: it is ended and reaped
// here, at the end of each load, so that one that hangs (stopped, or stuck in
// the file system) is not left behind, one per load; the next name to adopt
// starts another.
void retireJanitor() {
    ::close(janitorPipe);
    janitorPipe = -1;
    janitorTried = false;
    const pid_t pid = janitorPid;
    janitorPid = -1;
    // On the end of file with nothing to remove it exits at once; a second
    // is far more than that takes.
    long pause = 20'000;  // ns, doubled up to a millisecond
    for (long waited = 0; waited < 1'000'000'000; waited += pause) {
        const pid_t ended = ::waitpid(pid, nullptr, WNOHANG);
        if (ended == pid || (ended < 0 && errno != EINTR)) return;
        const timespec step{0, pause};
        ::nanosleep(&step, nullptr);
        pause = pause < 1'000'000 ? pause * 2 : pause;
    }
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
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
    bool lastName = false;
    if (op == 'a') {
        ++adoptedNames[nativeName];
    } else if (const auto adopted = adoptedNames.find(nativeName); adopted != adoptedNames.end()) {
        if (--adopted->second == 0) adoptedNames.erase(adopted);
        lastName = adoptedNames.empty();
    }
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
    // The forget goes first: the name may be someone else's by the time the
    // janitor reads its end of file.
    if (lastName) retireJanitor();
}

}  // namespace

void janitorAdopt(const std::string& nativeName, NamedKind kind) { send('a', nativeName, kind); }

void janitorForget(const std::string& nativeName) { send('f', nativeName, NamedKind::mapping); }

}  // namespace platform::posix
