// fastload-sim: runs a FastLoad script against a SQLite database, driving the
// input module and notify exit the script names as FastLoad would.
#include <string>
#include <vector>

#include "fastload-sim/command_line.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return fastloadsim::runProgram(arguments);
}
