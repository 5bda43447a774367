#pragma once
// The CSV baseline: what file- and pipe-based loaders do with the same rows.
// This process formats the host cells as CSV text (numbers in their shortest
// form, UTF-16 texts as UTF-8, quoted where needed) into a pipe; a child
// process reads the pipe, parses every field and builds the same
// fixed-width record as the writer does (indicator bits, binary numbers,
// blank-filled texts). The last line, "#END <rows>", lets the child check
// that it parsed every row.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_rows.h"

namespace bench {

struct CsvPipeResult {
    bool ok = false;
    uint64_t rows = 0;
    double seconds = 0;
};

// Sends rows (cycling through `rows`) for about `seconds`; `self` is this
// program's path, started again with "--csv-reader <shape>".
CsvPipeResult runCsvPipe(const RowShape& shape, const std::vector<std::unique_ptr<OneRow>>& rows,
                         double seconds, const std::string& self);

// The child's side: parses standard input; 0 when every row was parsed and
// the count matches the end line.
int runCsvReader(const RowShape& shape);

}  // namespace bench
