#pragma once
// What FastLoad reported, through the notify exit, about the end of loading:
// the statistics that the companion library writes into the ring header.
// A statistic never written reads as -1.
#include <cstdint>

#include "contract/load_report.h"

// The contract's value (contract/load_report.h), which the console reads
// back from the report with the same judgement.
using LoadEnd = contract::LoadEnd;

// `header` is the ring's 224-byte header; `recordsSent` the records that the
// writer handed to FastLoad. Read only after FastLoad has ended.
LoadEnd loadEndOf(const uint8_t* header, int64_t recordsSent);
