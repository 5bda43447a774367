// The load driver: prepares the load on the first row, writes every further row
// into the ring, finishes the load at the end of input and releases it at close.
//
// The outcome of a load is judged from what FastLoad reported through the
// notify exit (the end of loading, in the ring header), never from the exit
// code of a FastLoad that the writer itself killed.
#include <atomic>

#include "host/main_ui.h"
#include "transport/shared_ring_layout.h"
#include "writer/load_end.h"
#include "writer/load_outcome.h"
#include "writer/load_report_text.h"
#include "writer/teradata_writer.h"
#include "writer/text_width_check.h"

namespace {

// How long close waits for a FastLoad it has just killed before it reads what
// FastLoad reported.
constexpr uint32_t killedEndPollMs = 500;
constexpr int killedEndPolls = 10;

}  // namespace

PrepareAnswer TeradataWriter::prepareLoad(OneRow* row) {
    outcomeTold = false;
    const bool prepared = tableNameFits() && prepareColumnPlan(row) == PlanAnswer::built &&
                          createSharedRing() == ring::CreateStep::made && passwordFitsLogonLine() &&
                          startFastLoad(buildFastLoadScript()) == StartAnswer::started;
    if (!prepared) {
        failRun();
        return PrepareAnswer::failed;
    }
    if (MainUI::LoggingInsert(MainUI::levelInfo, this, QStringLiteral("FastLoad ") + tableName))
        return PrepareAnswer::declined;
    return PrepareAnswer::ready;
}

bool TeradataWriter::tableNameFits() {
    const QString refusal = tableNameRefusal(tableName);
    if (refusal.isEmpty()) return true;
    MainUI::addLog(MainUI::levelError, refusal);
    return false;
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
    MainUI::addLog(
        MainUI::levelWarning,
        QStringLiteral("FastLoad: RowSize=%1 Bytes").arg(QString::number(columnPlan.rowSize)));
    // Said before FastLoad starts: Teradata would cut such text unseen.
    const QString widthWarning = textWidthWarning(columnPlan, CreateTable);
    if (!widthWarning.isEmpty()) MainUI::addLog(MainUI::levelWarning, widthWarning);
    return answer;
}

bool TeradataWriter::loadRow(OneRow* row) {
    if (!runGoesOn()) return true;
    if (recordSink.needFreeSlot) {
        const FreeSlot wait = recordSink.acquireFreeSlot();
        if (wait == FreeSlot::fastLoadEnded) {
            reportEarlyFastLoadEnd();
            return true;
        }
        if (wait == FreeSlot::stopping) return true;
        recordSink.needFreeSlot = false;
        if (!runGoesOn()) return true;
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
    MainUI::addLog(
        MainUI::levelError,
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
    // What the header holds does not change the judgement; it is read for
    // the record when there is one.
    const uint8_t* header = recordSink.header();
    tellOutcome(withTable(judgeLoad(OutcomeMoment::fastLoadEndedEarly, header, rowCounts(),
                                    {exitCode, fastLoad->killedIt(), false}, tableName)));
}

FinishAnswer TeradataWriter::finishLoad() {
    if (writeEndMarker() != FreeSlot::taken) return FinishAnswer::stopping;
    const bool hasProcess = fastLoad->hasProcess();
    if (hasProcess) {
        if (waitForFastLoadEnd() == EndWait::stopping) return FinishAnswer::stopping;
        stopOutputReader();
        // The companion library wrote the statistics from another process.
        std::atomic_thread_fence(std::memory_order_seq_cst);
    }
    if (!hasProcess || recordSink.header() == nullptr) return FinishAnswer::noLoad;

    const uint8_t* header = recordSink.header();
    const bool killed = fastLoad->killedIt();
    const LoadEnd end = loadEndOf(header, rowsSent);
    // Killed on the way out (a stop after FastLoad had committed): what it
    // reported counts, and nothing is reported for a load that it had not
    // ended; close tells what became of it.
    if ((end == LoadEnd::notReached || end == LoadEnd::unknown) && killed)
        return FinishAnswer::stopping;
    const int exitCode = fastLoadExitCode();
    const bool abnormalEnd = !killed && fastLoad->endedAbnormally();
    tellOutcome(withTable(judgeLoad(OutcomeMoment::endOfInput, header, rowCounts(),
                                    {exitCode, killed, abnormalEnd}, tableName)));
    return FinishAnswer::reported;
}

// A run that stopped, was declined or failed after FastLoad had started, and
// has not said what became of its rows. FastLoad has been killed by now.
void TeradataWriter::tellWhenNothingIsLoaded() {
    if (outcomeTold || recordSink.header() == nullptr || !fastLoad->started()) return;
    outcomeTold = true;
    int polls = 0;
    fastLoad->waitForEnd(killedEndPollMs, [&polls] { return ++polls >= killedEndPolls; });
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Its exit code is not read: a FastLoad that outlived the wait would hold
    // close up again.
    tellOutcome(withTable(judgeLoad(OutcomeMoment::stopped, recordSink.header(), rowCounts(),
                                    {-1, fastLoad->killedIt(), false}, tableName)));
}

// FastLoad has ended or been killed, and the reader has stopped.
LoadOutcome TeradataWriter::withTable(LoadOutcome outcome) {
    fastLoad->drainEndedOutput();
    TableEvidence e;
    e.fastLoadStarted = fastLoad->started();
    e.script = scriptSteps;
    e.seen = fastLoad->tableEvents();
    // Each record the companion took is one unit of the filled-slot counter
    // that it acquired: fewer left than records sent (less those never handed
    // over) means it took some.
    e.recordsTaken = recordSink.header() != nullptr &&
                     recordSink.ring().recordsNotTaken() + recordSink.recordsHeldBack() < rowsSent;
    e.loadEndReported = outcome.end == LoadEnd::complete || outcome.end == LoadEnd::rowsDropped;
    e.acquisitionEnded = outcome.reported.recordsRead >= 0;
    e.loadMayHaveEnded = outcome.judgement == LoadJudgement::unknown;
    addTableState(&outcome, judgeTable(e), scriptSteps);
    return outcome;
}

RowCounts TeradataWriter::rowCounts() const {
    return {recordSink.rowsIn, rowsSkipped, rowsWithErrors, rowsSent};
}

void TeradataWriter::tellOutcome(const LoadOutcome& outcome) {
    outcomeTold = true;
    for (const OutcomeLine& line : outcomeLines(outcome)) MainUI::addLog(line.level, line.text);
    if (outcome.raisesWarning) warningFlag = 1;
    if (outcome.failsRun) failRun();
}

void TeradataWriter::releaseLoad() {
    abort();
    tellWhenNothingIsLoaded();
    columnPlan = ColumnPlan();
    recordSink.charWidths.clear();
    closeSharedRing();
    fastLoad->release();
}
