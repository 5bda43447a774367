#include <windows.h>

#include "platform/clock.h"

namespace platform {

uint64_t monotonicMillis() { return static_cast<uint64_t>(::GetTickCount64()); }

}  // namespace platform
