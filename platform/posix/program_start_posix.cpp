// POSIX arguments are bytes, UTF-8 by convention, and streams have no modes.
#include "platform/program_start.h"

namespace platform {

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void useBinaryStandardStreams() {}

}  // namespace platform
