#pragma once
// The writer's load report and its outcome lines, as log entries: the
// contract's encoder (contract/load_report.h) writes them, and the console
// decodes them with the decoder beside it.
#include <QString>
#include <cstdint>
#include <vector>

#include "writer/load_outcome.h"

// The report's first line and the writer's own four counts: the whole short
// report, and the start of the long one. The table name is user text: it is
// joined on, never part of a format.
QString ownCountsReport(const QString& tableName, int64_t rowsIn, int64_t rowsSkipped,
                        int64_t rowsWithErrors, int64_t rowsSent);

// The long report: the writer's counts, FastLoad's eight statistics and its
// exit code.
QString longReport(const LoadOutcome& outcome);

// One entry of the log, at one of MainUI's levels.
struct OutcomeLine {
    int level;
    QString text;
};

// Every entry that tells the outcome, in the order they are logged: at the
// end of input the long report and, when nothing or perhaps nothing was
// loaded, the error that says so; otherwise the one entry that tells what
// became of the rows.
std::vector<OutcomeLine> outcomeLines(const LoadOutcome& outcome);
