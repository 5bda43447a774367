// POSIX paths have no short form and no length limit of their own; the path
// serves as it is.
#include "platform/program_paths.h"

namespace platform {

std::string toShortPath(const std::string& utf8Path) { return utf8Path; }

std::string startablePath(const std::string& utf8Path) { return utf8Path; }

std::string startablePathCaveat(const std::string&) { return {}; }

}  // namespace platform
