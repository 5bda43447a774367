#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/host_job.h"
#include "platform/tests/support/testkit.h"

namespace testkit {

namespace {

std::string selfPath() {
    std::error_code ec;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("/proc/self/exe") : path.string();
}

}  // namespace

bool startSelf(const std::vector<std::string>& args, bool endWithParent, Child* child,
               std::string* error) {
    // Everything the child needs is built before fork: between fork and exec
    // only async-signal-safe calls are allowed in a threaded program.
    const std::string program = selfPath();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) {
        if (error != nullptr) *error = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        if (endWithParent) platform::prepareChildProcess();
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    child->pid = pid;
    child->native = -1;
    return true;
}

int waitForChild(Child* child) {
    if (child->pid <= 0) return -1;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(static_cast<pid_t>(child->pid), &status, 0);
    } while (r < 0 && errno == EINTR);
    child->pid = -1;
    if (r < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void killChild(Child* child) {
    if (child->pid <= 0) return;
    ::kill(static_cast<pid_t>(child->pid), SIGKILL);
    waitForChild(child);
}

bool privateUserRegistry() { return false; }

std::vector<int64_t> childProcessIds(int64_t parent, const std::string& program) {
    std::vector<int64_t> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::FILE* stat = std::fopen((entry.path() / "stat").c_str(), "r");
        if (stat == nullptr) continue;
        char text[512] = {};
        const size_t n = std::fread(text, 1, sizeof text - 1, stat);
        std::fclose(stat);
        // "pid (comm) state ppid ...": the name may hold blanks and parentheses.
        const std::string line(text, n);
        const size_t close = line.rfind(')');
        if (close == std::string::npos || close + 4 >= line.size() || line[close + 2] == 'Z')
            continue;
        const size_t open = line.find('(');
        // The kernel keeps only the first 15 bytes of the name.
        const std::string comm = line.substr(open + 1, close - open - 1);
        if (std::strtoll(line.c_str() + close + 4, nullptr, 10) == parent &&
            program.compare(0, comm.size(), comm) == 0 && !comm.empty())
            found.push_back(std::stoll(name));
    }
    return found;
}

std::vector<std::string> leftoverNamedObjects(const std::string& fragment) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find(fragment) != std::string::npos) found.push_back(name);
    }
    return found;
}

TempDir::TempDir() {
    const char* base = ::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/brevanto-test-XXXXXX";
    if (::mkdtemp(&pattern[0]) != nullptr) dir = pattern;
}

TempDir::~TempDir() {
    if (dir.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace testkit
