#include "writer/load_end.h"

#include "transport/shared_ring_layout.h"

LoadEnd loadEndOf(const uint8_t* header, int64_t recordsSent) {
    const int64_t loaded = ring::readStatistic(header, ring::recordsLoaded);
    const int64_t errorTable1 = ring::readStatistic(header, ring::errorTable1Rows);
    const int64_t errorTable2 = ring::readStatistic(header, ring::errorTable2Rows);
    // FastLoad reports the end of loading as phase 2 ends: the rows loaded,
    // then the rows of each error table. Only the whole report counts.
    if (loaded < 0 || errorTable1 < 0 || errorTable2 < 0) {
        if (loaded >= 0) return LoadEnd::unknown;
        // The end of the acquisition phase is reported once FastLoad has read
        // the end of input, and it applies the rows only after that; its exit
        // event comes last, after the end of loading it would have reported.
        // So only a FastLoad that had read everything and then ended without
        // its exit event may have applied the rows unseen.
        const bool readAll = ring::readStatistic(header, ring::recordsRead) >= 0;
        const bool endedInOrder = ring::readStatistic(header, ring::highestReturnCode) >= 0;
        return readAll && !endedInOrder ? LoadEnd::unknown : LoadEnd::notReached;
    }
    if (errorTable1 > 0 || errorTable2 > 0 || loaded < recordsSent) return LoadEnd::rowsDropped;
    return LoadEnd::complete;
}
