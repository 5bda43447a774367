// col() with a warmed buffer must not allocate. This program replaces the
// global operator new to count, and also checks that the buffer kept its
// storage (Qt allocates string data with malloc, which the count misses).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "host/one_row.h"

namespace {
std::atomic<long> newCalls{0};
}

void* operator new(std::size_t size) {
    newCalls.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(OneRowAllocation, ColWithAWarmedBufferDoesNotAllocate) {
    OneRow row;
    row.setNumberOfColumns(4);
    row.setMetaType(0, MetaInfo(MetaInfo::Integer, -1));
    row.setMetaType(1, MetaInfo(MetaInfo::Float, -1));
    row.setMetaType(2, MetaInfo(MetaInfo::Text, -1));
    row.setMetaType(3, MetaInfo(MetaInfo::Text, -1));
    row.setIntCell(0, 4294967294u);
    row.setFloatCell(1, -1.2345678901234567e-300);
    row.setTextCell(2, QString(300, QChar(0xE9)));
    row.setMissingCell(3);

    QString buffer;
    buffer.reserve(1000);
    for (int i = 0; i < 4; ++i) row.col(i, buffer);  // warm up
    const QChar* storage = buffer.constData();
    const qsizetype capacity = buffer.capacity();

    const long before = newCalls.load();
    qsizetype total = 0;
    for (int round = 0; round < 100; ++round)
        for (int i = 0; i < 4; ++i) total += row.col(i, buffer).size();
    EXPECT_EQ(newCalls.load() - before, 0);
    EXPECT_EQ(buffer.constData(), storage);
    EXPECT_EQ(buffer.capacity(), capacity);
    EXPECT_EQ(total, 100 * (10 + 24 + 300 + 0));
}

TEST(OneRowAllocation, RefillingCellsOfTheSameSizeDoesNotAllocate) {
    OneRow row;
    row.setNumberOfColumns(2);
    row.setMetaType(0, MetaInfo(MetaInfo::Integer, -1));
    const QString text = QStringLiteral("some text");
    row.setIntCell(0, 1);
    row.setTextCell(1, text);
    const long before = newCalls.load();
    for (uint32_t k = 0; k < 100; ++k) {
        row.setIntCell(0, k);
        row.setTextCell(1, text);
    }
    EXPECT_EQ(newCalls.load() - before, 0);
}

}  // namespace
