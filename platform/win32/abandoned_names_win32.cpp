// Windows removes a name with the last handle on its object, so no name is
// ever left behind by a process that has ended.
#include "platform/leftover_names.h"

namespace platform {

std::string makerMark() { return {}; }

bool makerHasEnded(const std::string&) { return false; }

std::vector<std::string> abandonedMappingNames(const LeftoverForm&) { return {}; }

void removeLeftoverMappingName(const std::string&) {}

void removeLeftoverSemaphoreName(const std::string&) {}

}  // namespace platform
