#include "writer/load_report_text.h"

#include "host/main_ui.h"
#include "report_format/load_report_format.h"

namespace {

QString abnormalEndNote(const LoadOutcome& o) {
    return o.ending.abnormalEnd ? QStringLiteral(" (abnormal end)") : QString();
}

// Said when FastLoad may or may not have applied the rows: only a look at the
// table can tell.
QString unknownOutcome(const QString& tableName, const QString& why) {
    return QLatin1String(loadreport::unknownOutcome) + tableName +
           QStringLiteral("\" is not known: ") + why +
           QStringLiteral("; count the table's rows to see (SELECT COUNT(*) FROM ") + tableName +
           QStringLiteral(")");
}

// What became of the table, after a line that says its load did not end.
void addTableLine(const LoadOutcome& o, std::vector<OutcomeLine>* lines) {
    const QString text = tableStateText(o.table, o.tableName, o.script);
    if (!text.isEmpty()) lines->push_back({MainUI::levelWarning, text});
}

void addEndOfInputLines(const LoadOutcome& o, std::vector<OutcomeLine>* lines) {
    lines->push_back({MainUI::levelInfo, longReport(o)});
    const QString exitCode = QString::number(o.ending.exitCode);
    if (o.judgement == LoadJudgement::notReached) {
        lines->push_back(
            {MainUI::levelError,
             QStringLiteral("FastLoad: the load of \"") + o.tableName +
                 QStringLiteral("\" failed: FastLoad ended with exit code %1%2 before it "
                                "reported the end of loading; none of its rows was loaded")
                     .arg(exitCode, abnormalEndNote(o))});
        addTableLine(o, lines);
    } else if (o.judgement == LoadJudgement::unknown) {
        lines->push_back(
            {MainUI::levelError,
             unknownOutcome(o.tableName,
                            QStringLiteral("FastLoad had read all %1 records but ended with exit "
                                           "code %2%3 before it reported the end of loading")
                                .arg(QString::number(o.recordsReadByFastLoad()), exitCode,
                                     abnormalEndNote(o)))});
    }
}

OutcomeLine earlyEndLine(const LoadOutcome& o) {
    return {MainUI::levelError,
            QStringLiteral("FastLoad: FastLoad ended with exit code %1 before it had read all "
                           "records (%2 of %3 input rows sent); the load of \"")
                    .arg(QString::number(o.ending.exitCode), QString::number(o.counted.rowsSent),
                         QString::number(o.counted.rowsIn)) +
                o.tableName + QStringLiteral("\" did not end: none of its rows was loaded")};
}

OutcomeLine stoppedLine(const LoadOutcome& o) {
    switch (o.judgement) {
        case LoadJudgement::unknown:
            return {MainUI::levelError,
                    unknownOutcome(o.tableName,
                                   QStringLiteral("the run stopped after FastLoad had read all %1 "
                                                  "records but before it reported the end of "
                                                  "loading")
                                       .arg(QString::number(o.recordsReadByFastLoad())))};
        case LoadJudgement::notReached:
            return {MainUI::levelWarning,
                    QStringLiteral("FastLoad: the run stopped before FastLoad reached the end of "
                                   "loading of \"") +
                        o.tableName +
                        QStringLiteral("\": none of the %1 rows sent was loaded")
                            .arg(QString::number(o.counted.rowsSent))};
        case LoadJudgement::success:
        case LoadJudgement::rowsDropped:
            break;
    }
    return {MainUI::levelInfo, QLatin1String(loadreport::stoppedAfterLoadEnd) +
                                   QString::number(o.reported.recordsLoaded) +
                                   QStringLiteral(" rows are in the table \"") + o.tableName +
                                   QStringLiteral("\"")};
}

}  // namespace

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

QString longReport(const LoadOutcome& o) {
    const RowCounts& c = o.counted;
    const ReportedStatistics& r = o.reported;
    return ownCountsReport(o.tableName, c.rowsIn, c.rowsSkipped, c.rowsWithErrors, c.rowsSent) +
           reportLine(loadreport::recordsRead, r.recordsRead) +
           reportLine(loadreport::recordsSkipped, r.recordsSkipped) +
           reportLine(loadreport::recordsRejected, r.recordsRejected) +
           reportLine(loadreport::recordsSent, r.recordsSent) +
           reportLine(loadreport::recordsLoaded, r.recordsLoaded) +
           reportLine(loadreport::errorTable1Rows, r.errorTable1Rows) +
           reportLine(loadreport::errorTable2Rows, r.errorTable2Rows) +
           reportLine(loadreport::highestReturnCode, r.highestReturnCode) +
           reportLine(loadreport::exitCode, o.ending.exitCode);
}

std::vector<OutcomeLine> outcomeLines(const LoadOutcome& o) {
    std::vector<OutcomeLine> lines;
    switch (o.moment) {
        case OutcomeMoment::endOfInput:
            addEndOfInputLines(o, &lines);
            break;
        case OutcomeMoment::fastLoadEndedEarly:
            lines.push_back(earlyEndLine(o));
            addTableLine(o, &lines);
            break;
        case OutcomeMoment::stopped:
            lines.push_back(stoppedLine(o));
            if (o.judgement == LoadJudgement::notReached) addTableLine(o, &lines);
            break;
    }
    return lines;
}
