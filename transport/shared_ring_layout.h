#pragma once
// The shared mapping both sides agree on: a 224-byte header, then N slots of
// S bytes. All integers little-endian. The protocol over it lives beside it:
// ring_writer.h (the writer's half), ring_reader.h (the reader's half) and
// cross_process_counter.h (the two counters that pace them).
#include <cstddef>
#include <cstdint>
#include <string>

namespace ring {

constexpr uint32_t headerSize = 224;
constexpr uint32_t freeCounterOffset = 0;
constexpr uint32_t filledCounterOffset = 76;
constexpr uint32_t slotCountOffset = 152;
constexpr uint32_t slotSizeOffset = 156;
constexpr uint32_t statisticsOffset = 160;  // eight int64, 0xFF-filled at creation
constexpr uint32_t slotOverhead = 5;        // kind byte + 4 reserved bytes at the end
constexpr uint8_t slotKindRecord = 0x00;
constexpr uint8_t slotKindEnd = 0x63;        // 'c'
constexpr int32_t initialFreeShortfall = 5;  // the writer may own N - 5 slots
constexpr const char* mappingNamePrefix = "BrevantoTeradata_";

// Index of each LoadStatistics entry in the header, from statisticsOffset.
enum Statistic : int {
    recordsRead = 0,
    recordsSkipped,
    recordsRejected,
    recordsSent,
    recordsLoaded,
    errorTable1Rows,
    errorTable2Rows,
    highestReturnCode,
    statisticCount
};

struct Geometry {
    bool valid;            // false when B or M would not fit in 32 bits
    uint32_t slotSize;     // S
    uint32_t slotCount;    // N
    uint32_t mappingSize;  // M
    int32_t initialFree;   // N - 5
};

// Removes the names of rings whose creating process has ended without
// removing them (POSIX; names go with their handles on Windows): a mapping of
// this user's, named exactly as mappingName names one, that nobody holds, and
// whose name's mark says that its maker has ended, or (a name without a mark)
// whose size its header's slot count and slot size account for; with its
// counters' objects. Called before a new ring is made; each call examines a
// few of them, so whatever killed runs left goes within the next loads, and
// no load waits on a sweep.
void removeAbandonedRings();

// S = recordSize + 5; B = memoryBufferSize MiB; N = max(B, 10 S) / S + 1;
// M = N S + 224. Invalid when memoryBufferSize is below 1 or 4096 or more, or
// M reaches 4 GiB.
Geometry computeGeometry(int32_t recordSize, int32_t memoryBufferSize);

// "BrevantoTeradata_<id>_<idx>", followed where names outlive their maker
// (POSIX) by "_" and platform::makerMark() ("_<pid>-<start>"), so that a
// sweep can tell a ring whose maker has ended however far it got; without
// the mark when it cannot be had or the name would not fit the notify-exit
// TEXT's 80 bytes. And the two counters' base names.
std::string mappingName(uint64_t randomId, int actionIndex);
std::string freeCounterBaseName(const std::string& mappingName);    // "Global\\S_" + name
std::string filledCounterBaseName(const std::string& mappingName);  // "Global\\D_" + name

// The notify-exit TEXT: "<M> <mappingName>". parse returns false on anything
// else: M in decimal without sign or leading zero and below 4 GiB, one blank,
// then a non-empty name of ASCII letters, digits, '_' and '-' up to the end.
std::string notifyText(uint32_t mappingSize, const std::string& mappingName);
bool parseNotifyText(const char* text, size_t length, uint32_t* mappingSize, std::string* name);

inline int64_t readStatistic(const uint8_t* base, Statistic s);
inline void writeStatistic(uint8_t* base, Statistic s, int64_t value);

// The header's two geometry fields, `slotCount` and `slotSize`.
inline int32_t readHeaderInt(const uint8_t* base, uint32_t offset);
inline void writeHeaderInt(uint8_t* base, uint32_t offset, int32_t value);

// Slot k of a ring whose mapping starts at base.
inline uint8_t* slotAt(uint8_t* base, uint32_t slotSize, uint32_t k);
inline const uint8_t* slotAt(const uint8_t* base, uint32_t slotSize, uint32_t k);

}  // namespace ring

#include "transport/shared_ring_layout_inl.h"
