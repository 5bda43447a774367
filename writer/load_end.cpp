#include "writer/load_end.h"

#include "transport/shared_ring_layout.h"

LoadEnd loadEndOf(const uint8_t* header, int64_t recordsSent) {
    const int64_t loaded = ring::readStatistic(header, ring::recordsLoaded);
    const int64_t errorTable1 = ring::readStatistic(header, ring::errorTable1Rows);
    const int64_t errorTable2 = ring::readStatistic(header, ring::errorTable2Rows);
    // FastLoad reports the end of loading as phase 2 ends: the rows loaded,
    // then the rows of each error table. Only the whole report counts.
    if (loaded < 0 || errorTable1 < 0 || errorTable2 < 0) {
        // The end of the acquisition phase is reported once FastLoad has read
        // the end of input; it applies the rows only after that.
        return ring::readStatistic(header, ring::recordsRead) >= 0 ? LoadEnd::unknown
                                                                   : LoadEnd::notReached;
    }
    if (errorTable1 > 0 || errorTable2 > 0 || loaded < recordsSent) return LoadEnd::rowsDropped;
    return LoadEnd::complete;
}
