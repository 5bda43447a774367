// POSIX paths have no short form and no length limit of their own; the path
// serves as it is.
#include <sys/stat.h>

#include "platform/program_paths.h"

namespace platform {

std::string toShortPath(const std::string& utf8Path) { return utf8Path; }

std::string startablePath(const std::string& utf8Path) { return utf8Path; }

std::string startablePathCaveat(const std::string& utf8Path) {
    struct stat status {};
    if (!utf8Path.empty() && ::stat(utf8Path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        return "the path names a folder, not a program";
    return {};
}

}  // namespace platform
