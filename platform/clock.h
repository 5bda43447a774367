#pragma once
// The monotonic clock.
//
// posix/ and win32/ implement it; nothing outside platform/ includes an OS
// header. Every owner is move-only with an explicit close(); a second close()
// releases nothing. Failures carry a message that names the failing call
// ("shm_open: Permission denied").
#include <cstdint>

namespace platform {

// Milliseconds of a monotonic clock.
uint64_t monotonicMillis();

}  // namespace platform
