#include "fastload-sim/row_key_set.h"

#include <cmath>
#include <cstring>

namespace fastloadsim {

namespace {

// A strong 64-bit mixer (the finaliser of SplitMix64): every input bit
// reaches every output bit, so the low bits can index the table.
uint64_t mix(uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9u;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

uint64_t combine(uint64_t h, uint64_t v) { return mix(h ^ (v + 0x9E3779B97F4A7C15u + (h << 6))); }

enum Tag : uint64_t { nullTag = 1, numberTag = 2, textTag = 3, blobTag = 4 };

uint64_t hashNumber(uint64_t h, double v) {
    // Integral values hash as the integer they equal, -0.0 as 0.
    if (v >= -9223372036854775808.0 && v < 9223372036854775808.0 && std::trunc(v) == v)
        return combine(combine(h, numberTag), static_cast<uint64_t>(static_cast<int64_t>(v)));
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return combine(combine(h, numberTag), bits);
}

uint64_t hashBytes(uint64_t h, uint64_t tag, const std::string& bytes, bool foldCase) {
    h = combine(combine(h, tag), bytes.size());
    const size_t n = bytes.size();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        if (foldCase) {
            // ASCII 'A'..'Z' to lower case, byte by byte within the word.
            uint64_t folded = 0;
            for (int b = 0; b < 8; ++b) {
                uint64_t c = (word >> (8 * b)) & 0xFF;
                if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
                folded |= c << (8 * b);
            }
            word = folded;
        }
        h = combine(h, word);
    }
    uint64_t tail = 0;
    for (int b = 0; i < n; ++i, ++b) {
        uint64_t c = static_cast<unsigned char>(bytes[i]);
        if (foldCase && c >= 'A' && c <= 'Z') c += 'a' - 'A';
        tail |= c << (8 * b);
    }
    return combine(h, tail);
}

}  // namespace

uint64_t hashKey(const SqlValue* row, const std::vector<KeyColumn>& key) {
    uint64_t h = 0;
    for (const KeyColumn& k : key) {
        const SqlValue& v = row[k.column];
        switch (v.kind) {
            case SqlValue::Kind::null:
                h = combine(h, nullTag);
                break;
            case SqlValue::Kind::integer:
                h = combine(combine(h, numberTag), static_cast<uint64_t>(v.integer));
                break;
            case SqlValue::Kind::real:
                h = hashNumber(h, v.real);
                break;
            case SqlValue::Kind::text:
                h = hashBytes(h, textTag, v.bytes, k.foldCase);
                break;
            case SqlValue::Kind::blob:
                h = hashBytes(h, blobTag, v.bytes, false);
                break;
        }
    }
    return h;
}

bool RowKeySet::insert(uint64_t hash) {
    if (hash == 0) hash = 1;  // 0 marks an empty slot
    if ((used + 1) * 2 > slots.size()) grow();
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
