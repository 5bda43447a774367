#include "transport/shared_ring_layout.h"

#include "platform/leftover_names.h"

namespace ring {

namespace {

constexpr uint64_t fourGiB = uint64_t{1} << 32;

bool isNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

bool isDigits(const std::string& text, size_t from, size_t to) {
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// Where the maker's mark begins in a name of the form mappingName makes
// ("BrevantoTeradata_<digits>_<digits>", then "_<digits>-<digits>" where the
// maker is marked), name.size() where it carries none, npos when the name is
// of any other form: a look-alike may be anybody's.
size_t makerMarkAt(const std::string& name) {
    const size_t prefixLength = std::char_traits<char>::length(mappingNamePrefix);
    if (name.compare(0, prefixLength, mappingNamePrefix) != 0) return std::string::npos;
    const size_t idSeparator = name.find('_', prefixLength);
    if (idSeparator == std::string::npos || !isDigits(name, prefixLength, idSeparator))
        return std::string::npos;
    const size_t markSeparator = name.find('_', idSeparator + 1);
    if (markSeparator == std::string::npos)
        return isDigits(name, idSeparator + 1, name.size()) ? name.size() : std::string::npos;
    const size_t dash = name.find('-', markSeparator + 1);
    if (!isDigits(name, idSeparator + 1, markSeparator) || dash == std::string::npos ||
        !isDigits(name, markSeparator + 1, dash) || !isDigits(name, dash + 1, name.size()))
        return std::string::npos;
    return markSeparator + 1;
}

bool isRingName(const std::string& name) { return makerMarkAt(name) != std::string::npos; }

// A ring whose name marks a maker that has ended, however far it got.
bool isMadeByEndedProcess(const std::string& name) {
    const size_t at = makerMarkAt(name);
    return at != std::string::npos && at < name.size() && platform::makerHasEnded(name.substr(at));
}

// The notify-exit TEXT holds at most 80 bytes: the largest mapping size (10
// digits) and its blank leave 69 for the name.
constexpr size_t longestMappingName = 69;

// A ring's size is what its own header says: N slots of S bytes and the
// header.
bool fitsRingHeader(const uint8_t* header, uint64_t size) {
    const int32_t n = readHeaderInt(header, slotCountOffset);
    const int32_t s = readHeaderInt(header, slotSizeOffset);
    if (n <= 0 || s < static_cast<int32_t>(slotOverhead)) return false;
    return static_cast<uint64_t>(n) * static_cast<uint64_t>(s) + headerSize == size;
}

// Per ring made: a bound on what a sweep may cost the load that makes it,
// however much lies in /dev/shm. What is not looked at now is left for the
// next loads.
constexpr size_t ringsExaminedPerSweep = 8;

}  // namespace

Geometry computeGeometry(int32_t recordSize, int32_t memoryBufferSize) {
    Geometry g{false, 0, 0, 0, 0};
    // B = setting << 20 fits in 32 bits only below 4096 MiB.
    if (recordSize < 0 || memoryBufferSize < 0 || memoryBufferSize >= 4096) return g;
    // Computed wide, then kept only when every 32-bit step would have been
    // exact: the mapping must stay below 4 GiB.
    const uint64_t s = static_cast<uint64_t>(recordSize) + slotOverhead;
    const uint64_t b = static_cast<uint64_t>(memoryBufferSize) << 20;
    const uint64_t tenSlots = 10 * s;
    const uint64_t q = (b > tenSlots ? b : tenSlots) / s;
    const uint64_t n = q + 1;
    const uint64_t m = n * s + headerSize;
    if (m >= fourGiB) return g;
    g.valid = true;
    g.slotSize = static_cast<uint32_t>(s);
    g.slotCount = static_cast<uint32_t>(n);
    g.mappingSize = static_cast<uint32_t>(m);
    g.initialFree = static_cast<int32_t>(n) - initialFreeShortfall;
    return g;
}

void removeAbandonedRings() {
    const platform::LeftoverForm ringForm{isRingName, headerSize, fitsRingHeader,
                                          ringsExaminedPerSweep, isMadeByEndedProcess};
    for (const std::string& name : platform::abandonedMappingNames(ringForm)) {
        // Counters first: while the mapping's name stands, no run of that
        // name can start, and its counters' names are looked for only here.
        for (const std::string& base : {freeCounterBaseName(name), filledCounterBaseName(name)}) {
            platform::removeLeftoverSemaphoreName(base + "_Event");
            platform::removeLeftoverSemaphoreName(base + "_Mut");
        }
        platform::removeLeftoverMappingName(name);
    }
}

std::string mappingName(uint64_t randomId, int actionIndex) {
    const std::string unmarked =
        mappingNamePrefix + std::to_string(randomId) + "_" + std::to_string(actionIndex);
    const std::string mark = platform::makerMark();
    if (mark.empty() || unmarked.size() + 1 + mark.size() > longestMappingName) return unmarked;
    return unmarked + "_" + mark;
}

std::string freeCounterBaseName(const std::string& name) { return "Global\\S_" + name; }

std::string filledCounterBaseName(const std::string& name) { return "Global\\D_" + name; }

std::string notifyText(uint32_t mappingSize, const std::string& name) {
    return std::to_string(mappingSize) + " " + name;
}

bool parseNotifyText(const char* text, size_t length, uint32_t* mappingSize, std::string* name) {
    if (text == nullptr) return false;
    size_t i = 0;
    uint64_t size = 0;
    // Decimal without sign or leading zero, and no more than 32 bits.
    if (length == 0 || text[0] < '1' || text[0] > '9') return false;
    while (i < length && text[i] >= '0' && text[i] <= '9') {
        size = size * 10 + static_cast<uint64_t>(text[i] - '0');
        if (size >= fourGiB) return false;
        ++i;
    }
    if (i == length || text[i] != ' ') return false;
    ++i;
    if (i == length) return false;
    for (size_t k = i; k < length; ++k) {
        if (!isNameCharacter(text[k])) return false;
    }
    *mappingSize = static_cast<uint32_t>(size);
    name->assign(text + i, length - i);
    return true;
}

}  // namespace ring
