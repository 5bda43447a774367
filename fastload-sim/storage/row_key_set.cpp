#include "fastload-sim/storage/row_key_set.h"

#include <cmath>
#include <cstring>

namespace fastloadsim {

namespace {

// A strong 64-bit mixer (the finaliser of SplitMix64), once per key: every
// input bit reaches every output bit, so the low bits can index the table.
uint64_t mix(uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9u;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

// One multiply per word on the way: a collision costs a query, not a wrong
// answer, so the steps only need to spread, and mix() finishes the job.
uint64_t step(uint64_t h, uint64_t v) {
    h = (h ^ v) * 0x9E3779B97F4A7C15u;
    return h ^ (h >> 29);
}

// Each kind of value salts its first word, which costs no step of its own:
// a value of one kind whose bits equal another kind's salted bits hashes
// alike, and that costs a query, never a wrong answer.
enum Tag : uint64_t {
    nullTag = 0x2545F4914F6CDD1Du,
    numberTag = 0x9FB21C651E98DF25u,
    textTag = 0xD6E8FEB86659FD93u,
    blobTag = 0xC2B2AE3D27D4EB4Fu
};

// A number's word: integral values as the integer they equal, -0.0 as 0.
uint64_t numberWord(double v) {
    if (v >= -9223372036854775808.0 && v < 9223372036854775808.0 && std::trunc(v) == v)
        return numberTag ^ static_cast<uint64_t>(static_cast<int64_t>(v));
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return numberTag ^ bits;
}

// ASCII 'A'..'Z' to lower case in all eight bytes at once; other bytes,
// those above 0x7F included, stay as they are.
uint64_t foldAscii(uint64_t word) {
    constexpr uint64_t ones = 0x0101010101010101u;
    const uint64_t low7 = word & (ones * 0x7F);
    const uint64_t atLeastA = low7 + ones * (0x80 - 'A');
    const uint64_t aboveZ = low7 + ones * (0x80 - 'Z' - 1);
    const uint64_t upper = atLeastA & ~aboveZ & ~word & (ones * 0x80);
    return word | (upper >> 2);
}

template <bool foldCase>
uint64_t bytesWord(uint64_t tag, const std::string& bytes) {
    const size_t n = bytes.size();
    uint64_t h = tag ^ n;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        h = step(h, foldCase ? foldAscii(word) : word);
    }
    if (i < n) {
        uint64_t tail = 0;
        std::memcpy(&tail, bytes.data() + i, n - i);
        h = step(h, foldCase ? foldAscii(tail) : tail);
    }
    return h;
}

// One value as one word, equal for values that SQLite finds equal.
uint64_t valueWord(const SqlValue& v, bool foldCase) {
    switch (v.kind) {
        case SqlValue::Kind::null:
            return nullTag;
        case SqlValue::Kind::integer:
            return numberTag ^ static_cast<uint64_t>(v.integer);
        case SqlValue::Kind::real:
            return numberWord(v.real);
        case SqlValue::Kind::text:
            return foldCase ? bytesWord<true>(textTag, v.bytes)
                            : bytesWord<false>(textTag, v.bytes);
        case SqlValue::Kind::blob:
            return bytesWord<false>(blobTag, v.bytes);
    }
    return nullTag;
}

}  // namespace

uint64_t hashKey(const SqlValue* row, const std::vector<KeyColumn>& key) {
    // Each column's word is salted by its place and spread on its own, and
    // the spread words are summed: the columns' multiplies do not wait for
    // each other, as a chain through one running hash would make them.
    uint64_t h = 0;
    uint64_t salt = 0;
    for (const KeyColumn& k : key) {
        salt += 0xD1B54A32D192ED03u;
        uint64_t x = (valueWord(row[k.column], k.foldCase) ^ salt) * 0x9E3779B97F4A7C15u;
        h += x ^ (x >> 32);
    }
    return mix(h);
}

namespace {

// One odd multiplier per word of a block: each picks that word's bit from the
// low half of the hash, while the high half picks the block.
constexpr uint32_t blockSalts[8] = {0x47b6137bu, 0x44974d91u, 0x8824ad5bu, 0xa2b7289du,
                                    0x705495c7u, 0x2df1424bu, 0x9efc4947u, 0x5c6bfb31u};

}  // namespace

bool RowKeySet::insert(uint64_t hash) {
    if (hash == 0) hash = 1;  // 0 marks an empty slot, and the filter must see what the slots saw
    if (!filter.empty()) return filterInsert(hash);
    // Up to three quarters full: the probes mostly stay in one cache line,
    // and a smaller table misses the caches less.
    if ((used + 1) * 4 > slots.size() * 3) {
        if (slots.size() >= exactSlotLimit) {
            becomeFilter();
            return filterInsert(hash);
        }
        grow();
    }
    const size_t mask = slots.size() - 1;
    for (size_t i = static_cast<size_t>(hash) & mask;; i = (i + 1) & mask) {
        if (slots[i] == hash) return true;
        if (slots[i] == 0) {
            slots[i] = hash;
            ++used;
            return false;
        }
    }
}

bool RowKeySet::filterInsert(uint64_t hash) {
    // A block is 32 bytes, so a key costs one cache line, not eight.
    uint32_t* block = filter.data() + 8 * static_cast<size_t>((hash >> 32) & (filterBlocks - 1));
    const auto low = static_cast<uint32_t>(hash);
    bool seen = true;
    for (int w = 0; w < 8; ++w) {
        const uint32_t bit = uint32_t{1} << ((low * blockSalts[w]) >> 27);
        seen = seen && (block[w] & bit) != 0;
        block[w] |= bit;
    }
    return seen;
}

void RowKeySet::becomeFilter() {
    filter.assign(8 * filterBlocks, 0);
    for (const uint64_t h : slots)
        if (h != 0) filterInsert(h);
    std::vector<uint64_t>().swap(slots);
}

void RowKeySet::prefetch(uint64_t hash) const {
#if defined(__GNUC__) || defined(__clang__)
    if (!filter.empty())
        __builtin_prefetch(filter.data() +
                           8 * static_cast<size_t>((hash >> 32) & (filterBlocks - 1)));
    else if (!slots.empty())
        __builtin_prefetch(&slots[static_cast<size_t>(hash) & (slots.size() - 1)]);
#else
    (void)hash;
#endif
}

void RowKeySet::grow() {
    std::vector<uint64_t> old;
    old.swap(slots);
    slots.assign(old.empty() ? 1024 : old.size() * 2, 0);
    const size_t mask = slots.size() - 1;
    for (const uint64_t h : old) {
        if (h == 0) continue;
        size_t i = static_cast<size_t>(h) & mask;
        while (slots[i] != 0) i = (i + 1) & mask;
        slots[i] = h;
    }
}

}  // namespace fastloadsim
