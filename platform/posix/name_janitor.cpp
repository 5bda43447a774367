// The janitor is a fork of this process that holds only the read end of a
// pipe. Messages of a fixed size below PIPE_BUF arrive whole; end of file
// means this process has ended, and the janitor removes what is left.
//
// Between fork and _exit the child may only use async-signal-safe calls (the
// parent may have had other threads): read, sigaction, setsid, close,
// shm_unlink, sem_unlink and fixed-size static tables; nothing allocates.
#include "platform/posix/name_janitor.h"

#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace platform::posix {
namespace {

constexpr size_t messageSize = 256;
constexpr size_t nameCapacity = messageSize - 2;
constexpr int tableSize = 256;

struct Message {
    char op;    // 'a' adopt, 'f' forget
    char kind;  // NamedKind
    char name[nameCapacity];
};
static_assert(sizeof(Message) == messageSize, "one message, one atomic pipe write");

// The child's table; static so that the child needs no allocation.
Message table[tableSize];

std::mutex janitorMutex;
int janitorPipe = -1;
bool janitorTried = false;

bool readWhole(int fd, Message* m) {
    size_t got = 0;
    auto* bytes = reinterpret_cast<char*>(m);
    while (got < messageSize) {
        const ssize_t n = ::read(fd, bytes + got, messageSize - got);
        if (n > 0) {
            got += static_cast<size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

[[noreturn]] void runJanitor(int readEnd) {
    // A Ctrl-C or Ctrl-\ in the terminal, a hang-up, or a kill of the whole
    // process group (a service manager's stop) must not take the janitor with
    // its owner: it ignores what it can, then leaves the group and the
    // terminal for a session of its own. What is left when even that fails
    // (a SIGKILL before setsid, or a name made in the instant of the kill and
    // not yet adopted) is removed by the next creator.
    // The signals arrive blocked (see janitor()): one sent to the group
    // before setsid stays pending, and is dropped once it is ignored.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
        ::sigaction(signalNumber, &ignore, nullptr);
    ::setsid();
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Keep no other descriptor of the owner: a pipe end held here would keep
    // the owner's children (or a test runner) waiting for an end of file.
    if (readEnd != 3) {
        ::dup2(readEnd, 3);
        readEnd = 3;
    }
    for (int fd = 0; fd < 3; ++fd) ::close(fd);
    if (::syscall(SYS_close_range, 4u, ~0u, 0u) != 0)
        for (int fd = 4; fd < 4096; ++fd) ::close(fd);

    Message m;
    while (readWhole(readEnd, &m)) {
        m.name[nameCapacity - 1] = '\0';
        if (m.op == 'a') {
            for (Message& slot : table) {
                if (slot.op == 0) {
                    slot = m;
                    break;
                }
            }
        } else {
            // One entry per adoption: a name adopted for a creation that then
            // failed (it was somebody else's) is forgotten without taking the
            // entry of our own object of that name with it.
            for (Message& slot : table) {
                if (slot.op != 0 && std::strcmp(slot.name, m.name) == 0) {
                    slot.op = 0;
                    break;
                }
            }
        }
    }
    for (const Message& slot : table) {
        if (slot.op == 0) continue;
        if (slot.kind == static_cast<char>(NamedKind::mapping))
            ::shm_unlink(slot.name);
        else
            ::sem_unlink(slot.name);
    }
    ::_exit(0);
}

// Under janitorMutex.
int janitor() {
    if (janitorTried) return janitorPipe;
    janitorTried = true;
    int fds[2];
    // Close-on-exec: no child that execs (FastLoad) may keep the write end.
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    // The child starts with the group's signals blocked, so that none can
    // end it before it has left the group; this thread gets them once the
    // fork is done.
    sigset_t groupSignals, previous;
    sigemptyset(&groupSignals);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU})
        sigaddset(&groupSignals, signalNumber);
    pthread_sigmask(SIG_BLOCK, &groupSignals, &previous);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[1]);
        runJanitor(fds[0]);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(fds[0]);
    if (pid < 0) {
        ::close(fds[1]);
        return -1;
    }
    janitorPipe = fds[1];
    return janitorPipe;
}

void send(char op, const std::string& nativeName, NamedKind kind) {
    if (nativeName.empty() || nativeName.size() >= nameCapacity) return;
    Message m{};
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
