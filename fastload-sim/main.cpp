// fastload-sim: runs a FastLoad script against a SQLite database, driving the
// input module and notify exit the script names as FastLoad would.
#include <string>
#include <vector>

#include "fastload-sim/command_line.h"
#include "platform/program_start.h"

int main(int argc, char** argv) {
    // The script arrives byte for byte, and the report leaves the same way.
    platform::useBinaryStandardStreams();
    return fastloadsim::runProgram(platform::commandLineArguments(argc, argv));
}
