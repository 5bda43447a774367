// The key hashes behind the duplicate and index checks: values SQLite finds
// equal hash alike (else a duplicate would slip through unasked), and the set
// answers "seen" exactly for what went in.
#include <gtest/gtest.h>

#include <vector>

#include "fastload-sim/storage/row_key_set.h"

using namespace fastloadsim;

namespace {

SqlValue text(const char* t) { return SqlValue::makeText(t); }

struct KeyCase {
    const char* name;
    SqlValue a;
    SqlValue b;
    bool foldCase;
    bool sameHash;
};

TEST(RowKeyHash, EqualAsSqliteComparesThem) {
    const KeyCase cases[] = {
        {"NULL is NULL", SqlValue::makeNull(), SqlValue::makeNull(), false, true},
        {"-0.0 is 0.0", SqlValue::makeReal(-0.0), SqlValue::makeReal(0.0), false, true},
        {"an integer is the real of its value", SqlValue::makeInteger(3), SqlValue::makeReal(3.0),
         false, true},
        {"case folds under NOCASE", text("Abc"), text("aBC"), true, true},
        {"long texts fold too", text("Hello, Wide World"), text("hello, wIDE world"), true, true},
        {"case matters otherwise", text("Abc"), text("abc"), false, false},
        {"NOCASE folds ASCII only", text("\xC3\x84"), text("\xC3\xA4"), true, false},
        {"NOCASE folds letters only", text("@[\\]^_@[\\]^_"), text("`{|}~\x7F`{|}~\x7F"), true,
         false},
        {"NOCASE folds every letter", text("ABCDEFGHIJKLMNOPQRSTUVWXYZ"),
         text("abcdefghijklmnopqrstuvwxyz"), true, true},
        {"NULL is not 0", SqlValue::makeNull(), SqlValue::makeInteger(0), false, false},
        {"NULL is not empty text", SqlValue::makeNull(), text(""), false, false},
        {"text is not a number", text("1"), SqlValue::makeInteger(1), false, false},
        {"trailing blanks count", text("ab"), text("ab "), false, false},
        {"a zero byte counts", SqlValue::makeText(std::string("a\0", 2)), text("a"), false, false},
        {"1.5 is not 1", SqlValue::makeReal(1.5), SqlValue::makeInteger(1), false, false},
    };
    for (const KeyCase& c : cases) {
        const std::vector<KeyColumn> key = {{0, c.foldCase}};
        EXPECT_EQ(hashKey(&c.a, key) == hashKey(&c.b, key), c.sameHash) << c.name;
    }
}

TEST(RowKeyHash, ColumnsCountInOrder) {
    const SqlValue row1[] = {SqlValue::makeInteger(1), text("x"), SqlValue::makeInteger(2)};
    const SqlValue row2[] = {SqlValue::makeInteger(2), text("x"), SqlValue::makeInteger(1)};
    const std::vector<KeyColumn> all = {{0, false}, {1, false}, {2, false}};
    const std::vector<KeyColumn> middle = {{1, false}};
    EXPECT_NE(hashKey(row1, all), hashKey(row2, all));
    EXPECT_EQ(hashKey(row1, middle), hashKey(row2, middle)) << "only the key columns count";
}

TEST(RowKeySet, SeenExactlyWhatWentIn) {
    RowKeySet set;
    // Enough to make the table grow several times, 0 among them.
    for (uint64_t i = 0; i < 100000; ++i) ASSERT_FALSE(set.insert(i * 0x9E3779B97F4A7C15u)) << i;
    for (uint64_t i = 0; i < 100000; ++i) ASSERT_TRUE(set.insert(i * 0x9E3779B97F4A7C15u)) << i;
    EXPECT_FALSE(set.insert(12345)) << "never put in";
}

// Past its exact part the set must still never call a stored key new (a
// duplicate would be loaded unasked), while its memory stays fixed; the price
// is a "maybe" now and then for a key that is new.
TEST(RowKeySet, PastTheExactLimitNothingStoredIsCalledNew) {
    RowKeySet set;
    const uint64_t stored = 3 * RowKeySet::exactLimit;
    const auto key = [](uint64_t i) { return (i + 1) * 0x9E3779B97F4A7C15u ^ (i >> 7); };
    ASSERT_FALSE(set.insert(0));
    for (uint64_t i = 0; i < stored; ++i) set.insert(key(i));
    ASSERT_TRUE(set.insert(0)) << "0 is stored as 1 in the slots, and so in the filter";
    for (uint64_t i = 0; i < stored; ++i) ASSERT_TRUE(set.insert(key(i))) << i;
    uint64_t maybes = 0;
    const uint64_t fresh = 100000;
    for (uint64_t i = 0; i < fresh; ++i) maybes += set.insert(key(stored + i)) ? 1 : 0;
    EXPECT_LT(maybes, fresh / 100) << "the filter should rarely answer maybe at this size";
}

}  // namespace
