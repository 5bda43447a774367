#pragma once
// The text of the writer's load report, built from the words the console
// reads back (report_format/load_report_format.h).
#include <QString>
#include <cstdint>

// "\n  <name>=<value>": one figure of the report.
QString reportLine(const char* name, const QString& value);
QString reportLine(const char* name, int64_t value);

// The report's first line and the writer's own four counts: the whole short
// report, and the start of the long one. The table name is user text: it is
// joined on, never part of a format.
QString ownCountsReport(const QString& tableName, int64_t rowsIn, int64_t rowsSkipped,
                        int64_t rowsWithErrors, int64_t rowsSent);
