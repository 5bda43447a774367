#include "writer/load_report_text.h"

#include "host/main_ui.h"

namespace {

std::string utf8(const QString& text) { return text.toStdString(); }

QString text(const std::string& entry) { return QString::fromStdString(entry); }

QString abnormalEndNote(const LoadOutcome& o) {
    return o.ending.abnormalEnd ? QStringLiteral(" (abnormal end)") : QString();
}

// Said when FastLoad may or may not have applied the rows: only a look at the
// table can tell.
QString unknownOutcome(const QString& tableName, const QString& why) {
    return text(contract::encodeUnknownOutcome(utf8(tableName), utf8(why)));
}

// What became of the table, after a line that says its load did not end.
void addTableLine(const LoadOutcome& o, std::vector<OutcomeLine>* lines) {
    const QString line = tableStateText(o.table, o.tableName, o.script);
    if (!line.isEmpty()) lines->push_back({MainUI::levelWarning, line});
}

void addEndOfInputLines(const LoadOutcome& o, std::vector<OutcomeLine>* lines) {
    lines->push_back({MainUI::levelInfo, longReport(o)});
    if (o.judgement == LoadJudgement::notReached) {
        lines->push_back({MainUI::levelError,
                          text(contract::encodeLoadFailed(utf8(o.tableName), o.ending.exitCode,
                                                          utf8(abnormalEndNote(o))))});
        addTableLine(o, lines);
    } else if (o.judgement == LoadJudgement::unknown) {
        lines->push_back(
            {MainUI::levelError,
             unknownOutcome(o.tableName,
                            QStringLiteral("FastLoad had read all %1 records but ended with exit "
                                           "code %2%3 before it reported the end of loading")
                                .arg(QString::number(o.recordsReadByFastLoad()),
                                     QString::number(o.ending.exitCode), abnormalEndNote(o)))});
    }
}

OutcomeLine earlyEndLine(const LoadOutcome& o) {
    return {MainUI::levelError,
            text(contract::encodeEarlyEnd(utf8(o.tableName), o.ending.exitCode, o.counted.rowsSent,
                                          o.counted.rowsIn))};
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
            return {MainUI::levelWarning, text(contract::encodeStoppedBeforeLoadEnd(
                                              utf8(o.tableName), o.counted.rowsSent))};
        case LoadJudgement::success:
        case LoadJudgement::rowsDropped:
            break;
    }
    return {MainUI::levelInfo,
            text(contract::encodeStoppedAfterLoadEnd(utf8(o.tableName), o.reported.recordsLoaded))};
}

contract::LoadFigures ownCounts(int64_t rowsIn, int64_t rowsSkipped, int64_t rowsWithErrors,
                                int64_t rowsSent) {
    contract::LoadFigures f;
    f.rowsIn = rowsIn;
    f.rowsSkipped = rowsSkipped;
    f.rowsWithErrors = rowsWithErrors;
    f.rowsSent = rowsSent;
    return f;
}

}  // namespace

QString ownCountsReport(const QString& tableName, int64_t rowsIn, int64_t rowsSkipped,
                        int64_t rowsWithErrors, int64_t rowsSent) {
    return text(contract::encodeShortReport(
        utf8(tableName), ownCounts(rowsIn, rowsSkipped, rowsWithErrors, rowsSent)));
}

QString longReport(const LoadOutcome& o) {
    return text(contract::encodeLongReport(utf8(o.tableName), reportedFigures(o)));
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
