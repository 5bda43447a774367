#pragma once
// fastload-sim -i UTF8 -c UTF8 [--db FILE] [--discard]   (script on standard input)
// fastload-sim --db FILE --add-user NAME                 (password on standard input)
#include <string>
#include <vector>

namespace fastloadsim {

struct CommandLine {
    bool ok = false;
    std::string error;
    std::string databasePath = "fastload-sim.db";
    bool discard = false;
    std::string addUser;  // set: make or change this account
};

CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The whole program: returns its exit code.
int runProgram(const std::vector<std::string>& arguments);

}  // namespace fastloadsim
