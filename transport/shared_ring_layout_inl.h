#pragma once
#include "bytes/little_endian.h"

namespace ring {

inline int64_t readStatistic(const uint8_t* base, Statistic s) {
    return static_cast<int64_t>(le::loadU64(base + statisticsOffset + 8 * static_cast<int>(s)));
}

inline void writeStatistic(uint8_t* base, Statistic s, int64_t value) {
    le::storeU64(base + statisticsOffset + 8 * static_cast<int>(s), static_cast<uint64_t>(value));
}

inline int32_t readHeaderInt(const uint8_t* base, uint32_t offset) {
    return static_cast<int32_t>(le::loadU32(base + offset));
}

inline void writeHeaderInt(uint8_t* base, uint32_t offset, int32_t value) {
    le::storeU32(base + offset, static_cast<uint32_t>(value));
}

inline uint8_t* slotAt(uint8_t* base, uint32_t slotSize, uint32_t k) {
    return base + headerSize + static_cast<size_t>(k) * slotSize;
}

inline const uint8_t* slotAt(const uint8_t* base, uint32_t slotSize, uint32_t k) {
    return base + headerSize + static_cast<size_t>(k) * slotSize;
}

}  // namespace ring
