#pragma once
// fastload-sim -i UTF8 -c UTF8 [--db FILE] [--discard]   (script on standard input)
// fastload-sim --db FILE --add-user NAME [--default-character-set LATIN|UNICODE]
//                                                        (password on standard input)
// fastload-sim --help | --version
#include <string>
#include <vector>

namespace fastloadsim {

struct CommandLine {
    enum class Problem { none, usage, refused };
    Problem problem = Problem::none;  // usage: unknown option or missing argument
    std::string error;
    std::string databasePath = "fastload-sim.db";
    bool discard = false;
    bool help = false;
    bool version = false;
    std::string addUser;                        // set: make or change this account
    std::string defaultCharacterSet = "LATIN";  // the account's, for columns without one
    bool ok() const { return problem == Problem::none; }
};

CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The text --help prints, and the line --version prints.
const char* usageText();
const char* versionLine();

// The whole program: returns its exit code.
int runProgram(const std::vector<std::string>& arguments);

}  // namespace fastloadsim
