// The frame of one run: intake, the test column, the status column, pass-through
// runs, the end of input and close. The load itself is the load driver's.
#include <cstring>

#include "contract/writer_errors.h"
#include "host/main_ui.h"
#include "writer/load_report_text.h"
#include "writer/teradata_writer.h"

// The opening words of the errors the console reads back.
namespace errorwords = contract::errorword;

namespace {
constexpr int32_t statusLoaded = 0;
constexpr int32_t statusSkipped = 1;
}  // namespace

// Nothing thrown inside may reach the host: the only thing that can be thrown
// is a failed allocation (while a warning text is built), and it ends the run
// like any other error.
void TeradataWriter::stopOnException() {
    MainUI::addLog(MainUI::levelError, QLatin1String(errorwords::writerError) +
                                           QStringLiteral(" out of memory; the run stops"));
    failRun();
}

char TeradataWriter::open() {
    try {
        return openRun();
    } catch (...) {
        stopOnException();
        return true;
    }
}

bool TeradataWriter::runRow() {
    try {
        return runOneRow();
    } catch (...) {
        stopOnException();
        return true;
    }
}

char TeradataWriter::close() {
    try {
        return closeRun();
    } catch (...) {
        stopOnException();
        return false;
    }
}

char TeradataWriter::openRun() {
    firstRow = true;
    recordSink.startRun();
    rowsSkipped = 0;
    rowsWithErrors = 0;
    rowsSent = 0;
    testColumnIndex = -1;

    if (globalParameters == nullptr) {
        // A writer made without run parameters cannot ask whether it may write.
        MainUI::addLog(MainUI::levelError, QLatin1String(errorwords::writerError) +
                                               QStringLiteral(" no run parameters for this run"));
        errorFlag = 1;
        return true;
    }
    QString reason;
    if (globalParameters->canWriteDB(&reason) == GlobalParameters::dbWritesAllowed) return false;
    MainUI::addLog(MainUI::levelError, reason);
    failRun();
    return true;
}

void TeradataWriter::setRunFunction() {
    runFunction = static_cast<RunFunction>(&TeradataWriter::runRow);
}

bool TeradataWriter::rowPassesTest(OneRow* row) {
    return row->col(testColumnIndex, testBuffer) == testValue;
}

void TeradataWriter::setUpOutputRow(OneRow* row) {
    OneRow* out = getOutputRowForOutputPin(0);
    const int n = row->nCol;
    out->copyFrom(*row);
    out->setNumberOfColumns(n + 1);
    out->setColName(n, statusName);
    out->setMetaType(n, MetaInfo(MetaInfo::Integer, -1));
    // Every output row shares this one integer; readers see the status of the
    // row that was last handed out.
    out->getAllColForWrite()[n] = reinterpret_cast<char*>(&recordSink.rowStatus);
}

void TeradataWriter::passRowToOutput(OneRow* row) {
    char** const target = getOutputRowForOutputPin(0)->getAllColForWrite();
    // The pointer array in a few copies, not a loop that stores one pointer
    // at a time: the two arrays never overlap, the output row's being its
    // own. Up to eight pointers it is two copies of a size known when
    // compiled, which may overlap in the target (the same pointers land
    // twice); a call of memcpy would cost more than the copy itself. So up
    // to sixteen, in two copies of eight.
    const auto n = static_cast<size_t>(row->nCol > 0 ? row->nCol : 0);
    char* const* const source = row->cols;
    constexpr size_t p = sizeof(char*);
    if (n > 16) {
        std::memcpy(target, source, n * p);
    } else if (n > 8) {
        std::memcpy(target, source, 8 * p);
        std::memcpy(target + n - 8, source + n - 8, 8 * p);
    } else if (n >= 4) {
        std::memcpy(target, source, 4 * p);
        std::memcpy(target + n - 4, source + n - 4, 4 * p);
    } else if (n >= 2) {
        std::memcpy(target, source, 2 * p);
        std::memcpy(target + n - 2, source + n - 2, 2 * p);
    } else if (n == 1) {
        target[0] = source[0];
    }
    setRowReadyForOutput(0);
}

void TeradataWriter::failRun() {
    if (globalParameters != nullptr) globalParameters->runState = GlobalParameters::runStateError;
    errorFlag = 1;
}

bool TeradataWriter::runOneRow() {
    OneRow* row = getNextRowFromInPin(0);
    if (row == nullptr) {
        if (finishLoad() == FinishAnswer::noLoad) logShortReport();
        return true;
    }
    ++recordSink.rowsIn;
    if (testColumnIndex >= 0 && !rowPassesTest(row)) {
        // Records held back wait only while records follow them.
        recordSink.handOverHeldRecords();
        ++rowsSkipped;
        recordSink.rowStatus = statusSkipped;
        passRowToOutput(row);
        return false;
    }
    if (!firstRow) return loadRow(row);
    return runFirstRow(row);
}

// Out of line: what only the first row does would otherwise give every row
// the frame and saved registers of the set-up and of its messages.
bool TeradataWriter::runFirstRow(OneRow* row) {
    if (!writeAllRows && testColumnIndex == -1) {
        testColumnIndex = row->getIndexOfColumn(testCol);
        if (testColumnIndex < 0) {
            MainUI::addLog(MainUI::levelError, QLatin1String(errorwords::testColumnMissing) +
                                                   QStringLiteral(": cannot find column '") +
                                                   testCol + QStringLiteral("' to test\n"));
            failRun();
            return true;
        }
    }
    setUpOutputRow(row);
    if (testColumnIndex >= 0 && !rowPassesTest(row)) {
        ++rowsSkipped;
        recordSink.rowStatus = statusSkipped;
        passRowToOutput(row);
        return false;
    }
    if (globalParameters != nullptr && globalParameters->passThroughOnly) {
        recordSink.rowStatus = statusLoaded;
        passRowToOutput(row);
        return true;
    }
    firstRow = false;
    if (prepareLoad(row) == PrepareAnswer::ready) return loadRow(row);
    return true;
}

void TeradataWriter::logShortReport() {
    MainUI::addLog(MainUI::levelInfo, ownCountsReport(tableName, recordSink.rowsIn, rowsSkipped,
                                                      rowsWithErrors, rowsSent));
}

char TeradataWriter::closeRun() {
    MainUI::LoggingInsert(MainUI::levelInfo, this, QStringLiteral("%1 sent rows").arg(rowsSent));
    ActionItem::close();
    releaseLoad();
    return false;
}
