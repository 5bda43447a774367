// Input that does not fit in memory ends the read with an error, whichever
// allocation runs out. This program replaces the global operator new so that
// the n-th large allocation fails, for every n in turn (as SQLite's
// allocation-failure sweeps do), and reads a bad record of megabytes through
// the reader, the input pin and the rejects file each time.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <new>

#include "console/csv/csv_row_reader.h"
#include "console/csv/csv_row_source.h"
#include "console/csv/rejects_file.h"
#include "host/tests/support/bytes_device.h"

namespace {
constexpr std::size_t largeAllocation = 1 << 20;
bool armed = false;
long largeAllocations = 0;
long failAt = 0;
}  // namespace

void* operator new(std::size_t size) {
    if (armed && size >= largeAllocation && ++largeAllocations == failAt) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(CsvAllocation, EachLargeAllocationThatFailsEndsTheReadWithAnError) {
    QByteArray csv = "A,B:int\n";
    for (int k = 0; k < 100; ++k) csv += "x,1\n";
    // Not an integer: a bad record, whose text goes whole to the rejects file.
    csv += "y," + QByteArray(3 << 20, '7') + "x\n";
    for (int k = 0; k < 10; ++k) csv += "z,2\n";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int failures = 0;
    for (failAt = 1;; ++failAt) {
        SCOPED_TRACE(failAt);
        largeAllocations = 0;
        int64_t rows = 0;
        bool failed = false;
        QString error;
        armed = true;
        try {
            CsvRowReader reader;
            if (reader.open(bytesDevice(csv), "in.csv", &error)) {
                RejectsFile rejects;
                ASSERT_TRUE(rejects.open(dir.filePath("rejects.csv"), &error));
                CsvRowSource source(reader);
                source.setBadRowPolicy(5, [&](int64_t line, const QString& reason,
                                              const std::string& record, QString* failure) {
                    return rejects.add(line, reason, record, failure);
                });
                while (source.nextRow() != nullptr) ++rows;
                failed = source.failed();
                error = source.errorText();
            } else {
                failed = true;
            }
        } catch (const std::bad_alloc&) {
            armed = false;
            FAIL() << "the allocation failure escaped";
        }
        armed = false;
        if (largeAllocations < failAt) {
            // No allocation failed: the whole input was read, the bad record skipped.
            EXPECT_FALSE(failed) << error.toStdString();
            EXPECT_EQ(rows, 110);
            break;
        }
        ++failures;
        EXPECT_TRUE(failed);
        EXPECT_TRUE(error.contains(QLatin1String("out of memory"))) << error.toStdString();
        ASSERT_LT(failAt, 100) << "the sweep does not end";
    }
    EXPECT_GE(failures, 3) << "the sweep reached too few allocations";
}

}  // namespace
