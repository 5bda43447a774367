// Runs a command and counts the CPU time of every process it leads to, those
// its programs never wait for (the console's name janitor, say) included: it
// becomes their subreaper, so that each orphan is handed to it and waited for,
// and the kernel adds each process's user and system time to its children's
// once it is waited for. The shell's `times` counts only what the shell's own
// children waited for.
//
//   process_tree_cpu OUT command [args...]
//
// Writes "<wall seconds of the command itself> <CPU seconds of all of them>"
// into OUT once the last of them has ended, and exits with the command's
// status.
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: process_tree_cpu OUT command [args...]\n");
        return 2;
    }
    if (prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) {
        std::perror("process_tree_cpu: PR_SET_CHILD_SUBREAPER");
        return 2;
    }
    const double start = now();
    const pid_t command = fork();
    if (command < 0) {
        std::perror("process_tree_cpu: fork");
        return 2;
    }
    if (command == 0) {
        execvp(argv[2], argv + 2);
        std::perror("process_tree_cpu: exec");
        _exit(127);
    }
    int exitCode = 1;
    double wall = 0;
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(-1, &status, 0);
        if (ended < 0) {
            if (errno == EINTR) continue;
            break;  // ECHILD: every descendant has ended and been waited for
        }
        if (ended == command) {
            wall = now() - start;
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
    }
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    if (FILE* out = std::fopen(argv[1], "w")) {
        std::fprintf(out, "%.6f %.3f\n", wall, seconds(usage.ru_utime) + seconds(usage.ru_stime));
        std::fclose(out);
    }
    return exitCode;
}
