#pragma once
// The keys a load has stored so far, as 64-bit hashes, so that the duplicate
// and unique-index checks ask SQLite only when a row may already be there: a
// hash that is new proves the row new, one that was seen before only says
// "maybe" and the caller asks SQLite. This holds only while every stored row
// went through the set, that is for a table that was empty when its load
// began (FastLoad loads empty tables only, and the stand-in refuses others).
//
// Values that SQLite finds equal hash alike: NULL and NULL (the checks use
// IS), -0.0 and 0.0, an integer and a real of the same value, and, for a key
// column that compares without case (COLLATE NOCASE), texts that differ only
// in ASCII case, as NOCASE folds only ASCII.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fastload-sim/values/sql_value.h"

namespace fastloadsim {

struct KeyColumn {
    int column;     // position in the row
    bool foldCase;  // compared as COLLATE NOCASE compares
};

// Hash of the key columns of one row (`row` holds every column of the table).
uint64_t hashKey(const SqlValue* row, const std::vector<KeyColumn>& key);

// Exact up to `exactLimit` keys; past that the hashes move into a Bloom
// filter of a fixed size, so that memory stays flat however long the load
// runs. The filter can only answer "maybe" more often as keys pile up, which
// costs queries, never a wrong answer.
class RowKeySet {
public:
    // Adds the hash; true when it may have been there before, false when it
    // certainly was not.
    bool insert(uint64_t hash);
    // Asks for the memory insert(hash) will look at, so that other work can
    // hide the wait for it.
    void prefetch(uint64_t hash) const;

    static constexpr size_t exactSlotLimit = size_t{1} << 20;     // 8 MiB of hashes
    static constexpr size_t exactLimit = exactSlotLimit / 4 * 3;  // their fill limit
    static constexpr size_t filterBlocks = size_t{1} << 19;       // 32 bytes each: 16 MiB

private:
    void grow();
    void becomeFilter();
    bool filterInsert(uint64_t hash);
    std::vector<uint64_t> slots;  // 0: empty
    size_t used = 0;
    std::vector<uint32_t> filter;  // blocks of eight words, one bit set in each word per key
};

}  // namespace fastloadsim
