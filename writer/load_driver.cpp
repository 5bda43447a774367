// The load driver: prepares the load on the first row, writes every further row
// into the ring, finishes the load at the end of input and releases it at close.
#include <atomic>

#include "host/main_ui.h"
#include "transport/shared_ring_layout.h"
#include "writer/fastload_process.h"
#include "writer/teradata_writer.h"

namespace {

// While the ring is full the writer looks up between slices whether the run is
// stopping or FastLoad has gone, so that it never waits on a reader that
// cannot come back.
constexpr uint32_t freeSlotWaitSliceMs = 200;

bool running(GlobalParameters* gp) {
    return gp == nullptr || gp->runState.load() == GlobalParameters::runStateRunning;
}

}  // namespace

PrepareAnswer TeradataWriter::prepareLoad(OneRow* row) {
    bool prepared = prepareColumnPlan(row) && createSharedRing() == ring::CreateStep::made;
    if (prepared) {
        highestInputIndex = -1;
        for (int32_t index : inputColumnIndexes) highestInputIndex = std::max(highestInputIndex, index);
        prepared = startFastLoad(buildFastLoadScript());
    }
    if (!prepared) {
        failRun();
        return PrepareAnswer::failed;
    }
    if (MainUI::LoggingInsert(MainUI::levelInfo, this, QStringLiteral("FastLoad ") + tableName))
        return PrepareAnswer::declined;
    return PrepareAnswer::ready;
}

TeradataWriter::SlotWait TeradataWriter::acquireFreeSlot() {
    for (;;) {
        if (sharedRing.takeSlot(freeSlotWaitSliceMs) == ring::SlotWait::taken) return SlotWait::taken;
        if (!running(globalParameters)) return SlotWait::stopping;
        if (fastLoadHasEnded()) {
            // Units released just before FastLoad ended are still ours to take.
            if (sharedRing.takeSlot(0) == ring::SlotWait::taken) return SlotWait::taken;
            return SlotWait::fastLoadEnded;
        }
    }
}

bool TeradataWriter::loadRow(OneRow* row) {
    if (!running(globalParameters)) return true;
    if (needFreeSlot) {
        const SlotWait wait = acquireFreeSlot();
        if (wait == SlotWait::fastLoadEnded) {
            reportEarlyFastLoadEnd();
            return true;
        }
        if (wait == SlotWait::stopping) return true;
        needFreeSlot = false;
        if (!running(globalParameters)) return true;
    }
    if (row->nCol <= highestInputIndex) {
        // Every row of a pin has the first row's columns; a shorter one would
        // make the record read cells that are not there.
        MainUI::addLog(MainUI::levelError,
                       QStringLiteral("FastLoad: Error: row %1 has %2 columns, fewer than the first row")
                           .arg(QString::number(rowsIn), QString::number(row->nCol)));
        failRun();
        return true;
    }
    passRowToOutput(row);
    rowStatus = 0;
    if (writeRecord(row)) {
        ++rowsWithErrors;
        warningFlag = 1;
        return false;
    }
    ++rowsSent;
    return false;
}

bool TeradataWriter::fastLoadHasEnded() {
    return fastLoadHandle.isOpen() && fastLoadHandle.wait(0) == platform::WaitResult::signalled;
}

void TeradataWriter::reportEarlyFastLoadEnd() {
    stopOutputReader();
    const int exitCode = fastLoadExitCode();
    MainUI::addLog(MainUI::levelError,
                   QStringLiteral("FastLoad: FastLoad ended with exit code %1 before it had read all "
                                  "records (%2 of %3 input rows sent); the load of \"")
                           .arg(QString::number(exitCode), QString::number(rowsSent),
                                QString::number(rowsIn)) +
                       tableName + QStringLiteral("\" is incomplete"));
    failRun();
}

FinishAnswer TeradataWriter::finishLoad() {
    if (writeEndMarker() == EndMarkerAnswer::noSlot) return FinishAnswer::stopped;
    if (fastLoadProcess != nullptr) {
        if (!waitForFastLoadEnd()) return FinishAnswer::stopped;
        stopOutputReader();
        // The companion library wrote the statistics from another process.
        std::atomic_thread_fence(std::memory_order_seq_cst);
    }
    if (fastLoadProcess != nullptr && ringStart != nullptr) {
        const int exitCode = fastLoadExitCode();
        const bool abnormalEnd = fastLoadEndedAbnormally();
        logLongReport(exitCode);
        // A load that FastLoad itself failed is no success.
        if (exitCode >= 8 || abnormalEnd) {
            MainUI::addLog(MainUI::levelError,
                           QStringLiteral("FastLoad: the load of \"") + tableName +
                               QStringLiteral("\" failed: FastLoad ended with exit code %1%2")
                                   .arg(QString::number(exitCode),
                                        abnormalEnd ? QStringLiteral(" (abnormal end)") : QString()));
            failRun();
        } else if (exitCode == 4) {
            warningFlag = 1;
        }
        return FinishAnswer::reported;
    }
    return FinishAnswer::noLoad;
}

void TeradataWriter::logLongReport(int exitCode) {
    const uint8_t* header = sharedRing.header();
    auto stat = [header](ring::Statistic s) { return QString::number(ring::readStatistic(header, s)); };
    MainUI::addLog(
        MainUI::levelInfo,
        QStringLiteral("FastLoading \"") + tableName +
            QStringLiteral("\":\n  Records in Brevanto=%10\n  Records Skipped by Brevanto=%11\n"
                           "  Records with Errors detected by Brevanto=%12\n"
                           "  Records sent to FastLoad=%13\n  Records Read=%1\n  Records Skipped=%2\n"
                           "  Records Rejected=%3\n  Records Sent=%4\n  Records Loaded=%5\n"
                           "  Rows in Error Table1 (Records dropped)=%6\n"
                           "  Rows in Error Table2 (Records dropped)=%7\n"
                           "  Highest FastLoad Return Code=%8\n  FastLoad Process ExitCode=%9")
                .arg(stat(ring::recordsRead), stat(ring::recordsSkipped), stat(ring::recordsRejected),
                     stat(ring::recordsSent), stat(ring::recordsLoaded), stat(ring::errorTable1Rows),
                     stat(ring::errorTable2Rows), stat(ring::highestReturnCode),
                     QString::number(exitCode), QString::number(rowsIn), QString::number(rowsSkipped),
                     QString::number(rowsWithErrors), QString::number(rowsSent)));
}

void TeradataWriter::releaseLoad() {
    abort();
    clearColumnPlan();
    closeSharedRing();
    QMutexLocker lock(&processMutex);
    if (fastLoadProcess != nullptr) {
        // Reap it here: a process object destroyed while its process runs
        // would complain and wait itself.
        if (fastLoadProcess->state() != QProcess::NotRunning) {
            fastLoadProcess->kill();
            fastLoadProcess->waitForFinished(5000);
        }
        delete fastLoadProcess;
        fastLoadProcess = nullptr;
    }
    fastLoadHandle.close();
}
