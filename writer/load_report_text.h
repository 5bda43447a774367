#pragma once
// The text of the writer's load report and of its outcome lines, built from
// the words the console reads back (report_format/load_report_format.h).
#include <QString>
#include <cstdint>
#include <vector>

#include "writer/load_outcome.h"

// "\n  <name>=<value>": one figure of the report.
QString reportLine(const char* name, const QString& value);
QString reportLine(const char* name, int64_t value);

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
