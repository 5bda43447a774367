#include "writer/load_report_text.h"

#include "report_format/load_report_format.h"

QString reportLine(const char* name, const QString& value) {
    return QLatin1String(loadreport::linePrefix) + QLatin1String(name) + QLatin1Char('=') + value;
}

QString reportLine(const char* name, int64_t value) {
    return reportLine(name, QString::number(value));
}

QString ownCountsReport(const QString& tableName, int64_t rowsIn, int64_t rowsSkipped,
                        int64_t rowsWithErrors, int64_t rowsSent) {
    return QLatin1String(loadreport::reportStart) + tableName +
           QLatin1String(loadreport::reportTableEnd) + reportLine(loadreport::rowsIn, rowsIn) +
           reportLine(loadreport::rowsSkipped, rowsSkipped) +
           reportLine(loadreport::rowsWithErrors, rowsWithErrors) +
           reportLine(loadreport::rowsSent, rowsSent);
}
