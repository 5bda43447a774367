#pragma once
// The monotonic clock.
// posix/ and win32/ implement it.
#include <cstdint>

namespace platform {

// Milliseconds of a monotonic clock.
uint64_t monotonicMillis();

}  // namespace platform
