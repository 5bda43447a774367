// POSIX paths have no short form; the path serves as it is.
#include "platform/os.h"

namespace platform {

std::string toShortPath(const std::string& utf8Path) { return utf8Path; }

}  // namespace platform
