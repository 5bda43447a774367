// POSIX arguments are bytes, UTF-8 by convention, and streams have no modes.
#include <signal.h>

#include "platform/program_start.h"

namespace platform {

namespace {

void onBrokenPipe(int) {}

}  // namespace

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void useBinaryStandardStreams() {}

void reportClosedPipesAsWriteErrors() {
    struct sigaction action {};
    action.sa_handler = onBrokenPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace platform
