// What FastLoad reported about the end of loading, read from a ring header.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "transport/shared_ring_layout.h"
#include "writer/load_end.h"

namespace {

struct LoadEndCase {
    const char* what;
    int64_t read, loaded, errorTable1, errorTable2;  // -1: never written
    int64_t highest;                                 // the exit event's return code
    int64_t sent;
    LoadEnd expected;
};

TEST(LoadEnd, JudgedFromTheEndOfLoadingReport) {
    const LoadEndCase cases[] = {
        {"nothing reported", -1, -1, -1, -1, -1, 5, LoadEnd::notReached},
        {"rows loaded, error tables not yet reported", -1, 5, -1, -1, -1, 5, LoadEnd::unknown},
        {"second error table not yet reported", -1, 5, 0, -1, -1, 5, LoadEnd::unknown},
        {"every record loaded", -1, 5, 0, 0, -1, 5, LoadEnd::complete},
        {"nothing sent, nothing loaded", -1, 0, 0, 0, -1, 0, LoadEnd::complete},
        {"rows in the first error table", -1, 4, 1, 0, -1, 5, LoadEnd::rowsDropped},
        {"rows in the second error table", -1, 4, 0, 1, -1, 5, LoadEnd::rowsDropped},
        {"duplicates discarded: fewer loaded than sent", -1, 3, 0, 0, -1, 5, LoadEnd::rowsDropped},
        // Past the end of input, the rows may have been applied or not.
        {"every record read, nothing more reported", 5, -1, -1, -1, -1, 5, LoadEnd::unknown},
        {"read and loaded, error tables not yet reported", 5, 5, -1, -1, -1, 5, LoadEnd::unknown},
        {"read, first error table not yet reported", 5, 5, -1, 0, -1, 5, LoadEnd::unknown},
        {"read and every record loaded", 5, 5, 0, 0, -1, 5, LoadEnd::complete},
        // FastLoad's orderly end without the end of loading: nothing applied.
        {"read, then the exit event", 5, -1, -1, -1, 8, 5, LoadEnd::notReached},
        {"read and loaded, then the exit event", 5, 5, -1, -1, 12, 5, LoadEnd::unknown},
    };
    for (const LoadEndCase& c : cases) {
        std::vector<uint8_t> header(ring::headerSize, 0);
        std::memset(header.data() + ring::statisticsOffset, 0xFF,
                    ring::headerSize - ring::statisticsOffset);
        if (c.read >= 0) ring::writeStatistic(header.data(), ring::recordsRead, c.read);
        if (c.loaded >= 0) ring::writeStatistic(header.data(), ring::recordsLoaded, c.loaded);
        if (c.errorTable1 >= 0)
            ring::writeStatistic(header.data(), ring::errorTable1Rows, c.errorTable1);
        if (c.errorTable2 >= 0)
            ring::writeStatistic(header.data(), ring::errorTable2Rows, c.errorTable2);
        if (c.highest >= 0) ring::writeStatistic(header.data(), ring::highestReturnCode, c.highest);
        EXPECT_EQ(loadEndOf(header.data(), c.sent), c.expected) << c.what;
    }
}

}  // namespace
