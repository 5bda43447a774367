#pragma once
// A record of the reader's batch as one CSV line again, without its line end,
// for the rejects file: written in the input's own separator, quote and
// escape, so that it can be put back into the input once fixed.
#include <string>

#include "console/csv/csv_dialect.h"
#include "console/csv/csv_record_batch.h"

// Each field quoted where it must be, a missing value empty (escape + N under
// an escape), the empty text "".
std::string csvRecordText(const CsvRecordBatch& batch, const CsvRecordBatch::Record& record,
                          const CsvDialect& dialect);
