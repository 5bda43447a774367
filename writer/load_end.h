#pragma once
// What FastLoad reported, through the notify exit, about the end of loading:
// the statistics that the companion library writes into the ring header.
// A statistic never written reads as -1.
#include <cstdint>

enum class LoadEnd {
    notReached,  // FastLoad never had the whole input: none of the rows was loaded
    // FastLoad had read every record and ended (or was stopped) without its
    // exit event, or reported the end of loading only in part: it may have
    // applied the rows, or not.
    unknown,
    complete,     // every record sent was loaded
    rowsDropped,  // loaded, but with rows in an error table or fewer loaded than sent
};

// `header` is the ring's 224-byte header; `recordsSent` the records that the
// writer handed to FastLoad. Read only after FastLoad has ended.
LoadEnd loadEndOf(const uint8_t* header, int64_t recordsSent);
