// A FastLoad that never takes a record: it notes its process id in the file
// that --pid-file names, reads its script to the end and then waits to be
// killed. Started by the abort tests in FastLoad's place.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/process_handle.h"
#include "platform/program_start.h"

int main(int argc, char** argv) {
    platform::useBinaryStandardStreams();
    const std::vector<std::string> arguments = platform::commandLineArguments(argc, argv);
    for (size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] != "--pid-file") continue;
        // Written under another name and renamed, so that a reader never
        // sees half an id.
        const std::string partial = arguments[i + 1] + ".part";
        if (std::FILE* f = std::fopen(partial.c_str(), "wb")) {
            std::fprintf(f, "%lld\n", static_cast<long long>(platform::currentProcessId()));
            std::fclose(f);
            std::rename(partial.c_str(), arguments[i + 1].c_str());
        }
    }
    char buffer[4096];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 0;
}
