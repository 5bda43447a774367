#pragma once
// What a wait on a platform object gives, and the timeout that never ends.
#include <cstdint>

namespace platform {

enum class WaitResult { signalled, timedOut, failed };

constexpr uint32_t infiniteWait = 0xFFFFFFFFu;

}  // namespace platform
