// The load driver: prepares the load on the first row, writes every further row
// into the ring, finishes the load at the end of input and releases it at close.
//
// The outcome of a load is judged from what FastLoad reported through the
// notify exit (the end of loading, in the ring header), never from the exit
// code of a FastLoad that the writer itself killed.
#include <atomic>

#include "host/main_ui.h"
#include "report_format/load_report_format.h"
#include "transport/shared_ring_layout.h"
#include "writer/load_end.h"
#include "writer/load_report_text.h"
#include "writer/teradata_writer.h"

namespace {

// How long close waits for a FastLoad it has just killed before it reads what
// FastLoad reported.
constexpr uint32_t killedEndPollMs = 500;
constexpr int killedEndPolls = 10;

bool running(GlobalParameters* gp) {
    return gp == nullptr || gp->runState.load() == GlobalParameters::runStateRunning;
}

}  // namespace

PrepareAnswer TeradataWriter::prepareLoad(OneRow* row) {
    outcomeTold = false;
    const bool prepared = prepareColumnPlan(row) == PlanAnswer::built && createSharedRing() == ring::CreateStep::made &&
                          passwordFitsLogonLine() &&
                          startFastLoad(buildFastLoadScript()) == StartAnswer::started;
    if (!prepared) {
        failRun();
        return PrepareAnswer::failed;
    }
    if (MainUI::LoggingInsert(MainUI::levelInfo, this, QStringLiteral("FastLoad ") + tableName))
        return PrepareAnswer::declined;
    return PrepareAnswer::ready;
}

ColumnPlanSettings TeradataWriter::columnPlanSettings() const {
    return {writeAllColumns, Columns, checkColumnNames, Definitions, castNumber, maxStringLength};
}

PlanAnswer TeradataWriter::prepareColumnPlan(OneRow* row) {
    QString refusal;
    const PlanAnswer answer = buildColumnPlan(*row, columnPlanSettings(), &columnPlan, &refusal);
    if (answer == PlanAnswer::refused) {
        MainUI::addLog(MainUI::levelError, refusal);
        return answer;
    }
    // The encoders read the widths through the record sink.
    recordSink.charWidths = columnPlan.charWidths;
    MainUI::addLog(MainUI::levelWarning,
                   QStringLiteral("FastLoad: RowSize=%1 Bytes").arg(QString::number(columnPlan.rowSize)));
    return answer;
}

bool TeradataWriter::loadRow(OneRow* row) {
    if (!running(globalParameters)) return true;
    if (recordSink.needFreeSlot) {
        const FreeSlot wait = recordSink.acquireFreeSlot();
        if (wait == FreeSlot::fastLoadEnded) {
            reportEarlyFastLoadEnd();
            return true;
        }
        if (wait == FreeSlot::stopping) return true;
        recordSink.needFreeSlot = false;
        if (!running(globalParameters)) return true;
    }
    // Every row of a pin has the first row's columns; a shorter one would
    // make the record read cells that are not there.
    if (row->nCol <= columnPlan.highestInputIndex) return refuseShortRow(row);
    passRowToOutput(row);
    recordSink.rowStatus = 0;
    if (recordSink.writeRecord(row->cols)) {
        ++rowsWithErrors;
        warningFlag = 1;
        return false;
    }
    ++rowsSent;
    return false;
}

// Out of line: the message's temporaries would otherwise give loadRow the
// frame and saved registers of a function that builds text, on every row.
bool TeradataWriter::refuseShortRow(OneRow* row) {
    MainUI::addLog(MainUI::levelError,
                   QStringLiteral("FastLoad: Error: row %1 has %2 columns, fewer than the first row")
                       .arg(QString::number(recordSink.rowsIn), QString::number(row->nCol)));
    failRun();
    return true;
}

// FastLoad left before the end marker: it cannot have reached the end of
// loading, so nothing of this load is in the table.
void TeradataWriter::reportEarlyFastLoadEnd() {
    stopOutputReader();
    const int exitCode = fastLoadExitCode();
    MainUI::addLog(MainUI::levelError,
                   QStringLiteral("FastLoad: FastLoad ended with exit code %1 before it had read all "
                                  "records (%2 of %3 input rows sent); the load of \"")
                           .arg(QString::number(exitCode), QString::number(rowsSent),
                                QString::number(recordSink.rowsIn)) +
                       tableName + QStringLiteral("\" is incomplete: none of its rows is in the table"));
    outcomeTold = true;
    failRun();
}

FinishAnswer TeradataWriter::finishLoad() {
    if (writeEndMarker() == EndMarkerAnswer::noSlot) return FinishAnswer::stopped;
    const bool hasProcess = fastLoad.hasProcess();
    if (hasProcess) {
        if (waitForFastLoadEnd() == EndWait::stopping) return FinishAnswer::stopped;
        stopOutputReader();
        // The companion library wrote the statistics from another process.
        std::atomic_thread_fence(std::memory_order_seq_cst);
    }
    if (!hasProcess || recordSink.header() == nullptr) return FinishAnswer::noLoad;

    const LoadEnd end = loadEndOf(recordSink.header(), rowsSent);
    // Killed on the way out (a stop after FastLoad had committed): what it
    // reported counts, and nothing is reported for a load that it had not
    // ended; close tells what became of it.
    if ((end == LoadEnd::notReached || end == LoadEnd::unknown) && fastLoad.killedIt())
        return FinishAnswer::stopped;
    const int exitCode = fastLoadExitCode();
    logLongReport(exitCode);
    judgeReportedLoad(exitCode);
    return FinishAnswer::reported;
}

void TeradataWriter::judgeReportedLoad(int exitCode) {
    outcomeTold = true;
    const bool killed = fastLoad.killedIt();
    const bool abnormalEnd = !killed && fastLoad.endedAbnormally();
    switch (loadEndOf(recordSink.header(), rowsSent)) {
        case LoadEnd::rowsDropped:
            // The rows set aside are in the error tables, not in the table.
            warningFlag = 1;
            break;
        case LoadEnd::complete:
            // A FastLoad that warned of something after the end of loading.
            if (!killed && exitCode != 0) warningFlag = 1;
            break;
        case LoadEnd::notReached:
            // Whatever its exit code: a FastLoad that never reported the end
            // of loading did not load, and a run that loaded nothing is no
            // success.
            MainUI::addLog(
                MainUI::levelError,
                QStringLiteral("FastLoad: the load of \"") + tableName +
                    QStringLiteral("\" failed: FastLoad ended with exit code %1%2 before it "
                                   "reported the end of loading; none of its rows is in the table")
                        .arg(QString::number(exitCode),
                             abnormalEnd ? QStringLiteral(" (abnormal end)") : QString()));
            failRun();
            break;
        case LoadEnd::unknown:
            MainUI::addLog(
                MainUI::levelError,
                unknownOutcome(
                    QStringLiteral("FastLoad had read all %1 records but ended with exit "
                                   "code %2%3 before it reported the end of loading")
                        .arg(QString::number(recordsReadByFastLoad()), QString::number(exitCode),
                             abnormalEnd ? QStringLiteral(" (abnormal end)") : QString())));
            failRun();
            break;
    }
}

// A FastLoad that reported rows loaded had read them all, also when its
// figure of the records read is missing.
int64_t TeradataWriter::recordsReadByFastLoad() const {
    const int64_t read = ring::readStatistic(recordSink.header(), ring::recordsRead);
    return read >= 0 ? read : rowsSent;
}

// Said when FastLoad may or may not have applied the rows: only a look at the
// table can tell.
QString TeradataWriter::unknownOutcome(const QString& why) const {
    return QLatin1String(loadreport::unknownOutcome) + tableName +
           QStringLiteral("\" is not known: ") + why +
           QStringLiteral("; count the table's rows to see (SELECT COUNT(*) FROM ") + tableName +
           QStringLiteral(")");
}

// A run that stopped, was declined or failed after FastLoad had started, and
// has not said what became of its rows. FastLoad has been killed by now.
void TeradataWriter::tellWhenNothingIsLoaded() {
    if (outcomeTold || recordSink.header() == nullptr || !fastLoad.started()) return;
    outcomeTold = true;
    int polls = 0;
    fastLoad.waitForEnd(killedEndPollMs, [&polls] { return ++polls >= killedEndPolls; });
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const LoadEnd end = loadEndOf(recordSink.header(), rowsSent);
    if (end == LoadEnd::unknown) {
        MainUI::addLog(
            MainUI::levelError,
            unknownOutcome(
                QStringLiteral("the run stopped after FastLoad had read all %1 records but "
                               "before it reported the end of loading")
                    .arg(QString::number(recordsReadByFastLoad()))));
        failRun();
        return;
    }
    if (end == LoadEnd::notReached) {
        MainUI::addLog(MainUI::levelWarning,
                       QStringLiteral("FastLoad: the run stopped before FastLoad reached the end of "
                                      "loading: none of the %1 rows sent is in the table \"")
                               .arg(QString::number(rowsSent)) +
                           tableName + QStringLiteral("\""));
        return;
    }
    MainUI::addLog(MainUI::levelInfo, QLatin1String(loadreport::stoppedAfterLoadEnd) +
                                          QString::number(ring::readStatistic(
                                              recordSink.header(), ring::recordsLoaded)) +
                                          QStringLiteral(" rows are in the table \"") + tableName +
                                          QStringLiteral("\""));
    if (end == LoadEnd::rowsDropped) warningFlag = 1;
}

void TeradataWriter::logLongReport(int exitCode) {
    const uint8_t* header = recordSink.header();
    auto stat = [header](const char* name, ring::Statistic s) {
        return reportLine(name, ring::readStatistic(header, s));
    };
    MainUI::addLog(MainUI::levelInfo,
                   ownCountsReport(tableName, recordSink.rowsIn, rowsSkipped, rowsWithErrors, rowsSent) +
                       stat(loadreport::recordsRead, ring::recordsRead) +
                       stat(loadreport::recordsSkipped, ring::recordsSkipped) +
                       stat(loadreport::recordsRejected, ring::recordsRejected) +
                       stat(loadreport::recordsSent, ring::recordsSent) +
                       stat(loadreport::recordsLoaded, ring::recordsLoaded) +
                       stat(loadreport::errorTable1Rows, ring::errorTable1Rows) +
                       stat(loadreport::errorTable2Rows, ring::errorTable2Rows) +
                       stat(loadreport::highestReturnCode, ring::highestReturnCode) +
                       reportLine(loadreport::exitCode, exitCode));
}

void TeradataWriter::releaseLoad() {
    abort();
    tellWhenNothingIsLoaded();
    columnPlan = ColumnPlan();
    recordSink.charWidths.clear();
    closeSharedRing();
    fastLoad.release();
}
