#pragma once
// What a program's main needs so that its command line and standard streams
// mean the same on every platform. posix/ and win32/ implement it.
#include <string>
#include <vector>

namespace platform {

// The program's arguments after its name, in UTF-8. Windows hands main() its
// arguments in the ANSI code page, which cannot hold every file name; the
// arguments are read again from the wide command line there.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// Standard input, output and error pass bytes unchanged. Windows opens them
// in text mode, which writes "\r\n" for "\n" and ends input at a Ctrl-Z.
void useBinaryStandardStreams();

// A write to a pipe whose reader has gone (`--output - | head -1`) fails
// with an error that the program reports, instead of ending the program
// without a word. POSIX: SIGPIPE gets a handler that does nothing (not
// SIG_IGN, which child processes would inherit). Windows has no such signal.
void reportClosedPipesAsWriteErrors();

}  // namespace platform
