#pragma once
#include <cstring>

namespace ring {

// The statistics cross processes; the little-endian host order is assumed
// (both supported targets are little-endian).
inline int64_t readStatistic(const uint8_t* base, Statistic s) {
    int64_t v;
    std::memcpy(&v, base + statisticsOffset + 8 * static_cast<int>(s), 8);
    return v;
}

inline void writeStatistic(uint8_t* base, Statistic s, int64_t value) {
    std::memcpy(base + statisticsOffset + 8 * static_cast<int>(s), &value, 8);
}

}  // namespace ring
