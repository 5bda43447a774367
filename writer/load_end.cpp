#include "writer/load_end.h"

#include "transport/shared_ring_layout.h"

LoadEnd loadEndOf(const uint8_t* header, int64_t recordsSent) {
    contract::LoadFigures f;
    f.recordsRead = ring::readStatistic(header, ring::recordsRead);
    f.recordsLoaded = ring::readStatistic(header, ring::recordsLoaded);
    f.errorTable1Rows = ring::readStatistic(header, ring::errorTable1Rows);
    f.errorTable2Rows = ring::readStatistic(header, ring::errorTable2Rows);
    f.highestReturnCode = ring::readStatistic(header, ring::highestReturnCode);
    f.rowsSent = recordsSent;
    return contract::loadEndOf(f);
}
