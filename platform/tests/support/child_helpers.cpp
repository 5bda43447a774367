#include <atomic>
#include <map>
#include <string>

#include "platform/process_handle.h"
#include "platform/tests/support/testkit.h"

namespace testkit {

namespace {

constexpr const char* childPrefix = "--child=";
constexpr int unknownHelperExit = 120;

std::map<std::string, ChildHelper>& helpers() {
    static std::map<std::string, ChildHelper> registry;
    return registry;
}

}  // namespace

RegisterChildHelper::RegisterChildHelper(const char* name, ChildHelper helper) {
    helpers()[name] = helper;
}

std::string childArgument(const char* helperName) { return childPrefix + std::string(helperName); }

int runChildHelper(int argc, char** argv, bool* handled) {
    *handled = false;
    if (argc < 2) return 0;
    const std::string first = argv[1];
    if (first.rfind(childPrefix, 0) != 0) return 0;
    *handled = true;
    const auto found = helpers().find(first.substr(std::string(childPrefix).size()));
    if (found == helpers().end()) return unknownHelperExit;
    return found->second(std::vector<std::string>(argv + 2, argv + argc));
}

std::string uniqueToken() {
    static std::atomic<unsigned> counter{0};
    return "t" + std::to_string(platform::currentProcessId()) + "n" +
           std::to_string(counter.fetch_add(1)) + "z";
}

}  // namespace testkit
