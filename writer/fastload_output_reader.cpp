// The output reader's thread body: passes under the process lock while
// FastLoad runs, then a final drain and, with the output kept, one log entry.
#include "writer/fastload_output_reader.h"

#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <cstdio>

#include "host/main_ui.h"

namespace {

// A stop is seen only between passes, and abort stops the reader before it
// kills FastLoad: a pass well below the 1000 ms allowed keeps a stop prompt
// while FastLoad runs silently.
constexpr int readerWaitMs = 100;
// Once FastLoad has ended, no output can come; the reader then only waits for
// its stop request.
constexpr int idlePassMs = 100;
// A process that has ended is reaped at once; the bound only keeps a broken
// pipe from holding the run up.
constexpr int endedDrainMs = 5000;

}  // namespace

FastLoadOutputReader::FastLoadOutputReader(QProcess* process, QMutex* processMutex,
                                           FastLoadOutput output, QThread* homeThread,
                                           const QString& tableName, const QString& secret,
                                           FastLoadTableEvents* tableEvents)
    : QThread(nullptr),
      process(process),
      processMutex(processMutex),
      output(output),
      homeThread(homeThread),
      redaction(secret),
      diagnosticsRedaction(secret),
      notices(tableName),
      tableEvents(tableEvents) {}

void FastLoadOutputReader::requestStop(bool processEnded) {
    if (processEnded) processEndedSeen.store(true);
    stopRequested.store(true);
    stopSignal.release();
}

void FastLoadOutputReader::readAvailable(QByteArray& buffer) {
    keep(redaction.take(process->readAllStandardOutput()), buffer);
    // Waiting on standard output also takes in what comes on standard error.
    showDiagnostics(diagnosticsRedaction.take(process->readAllStandardError()));
}

// As the host's standard error would have shown them, line by line.
void FastLoadOutputReader::showDiagnostics(const QByteArray& lines) {
    if (lines.isEmpty()) return;
    std::fwrite(lines.constData(), 1, static_cast<size_t>(lines.size()), stderr);
    std::fflush(stderr);
}

void FastLoadOutputReader::keep(const QByteArray& lines, QByteArray& buffer) {
    notices.take(lines);
    if (tableEvents != nullptr) tableEvents->take(lines);
    if (output == FastLoadOutput::logged) buffer += lines;
}

void FastLoadOutputReader::run() {
    QByteArray buffer;
    do {
        bool idle = true;
        {
            QMutexLocker lock(processMutex);
            if (process->state() != QProcess::NotRunning || process->bytesAvailable() > 0) {
                idle = false;
                if (process->bytesAvailable() > 0 || process->waitForReadyRead(readerWaitMs))
                    readAvailable(buffer);
            }
        }
        if (idle) stopSignal.tryAcquire(1, idlePassMs);
    } while (!stopRequested.load());

    {
        QMutexLocker lock(processMutex);
        // What FastLoad wrote before it ended is in the pipe or the buffer; a
        // FastLoad that still runs gets one last read only, so that an abort
        // is not held up by a chatty process.
        bool ended = process->state() == QProcess::NotRunning;
        // Ended for the system but not yet for the process object: its last
        // lines (an error on standard error, the closing lines) may still be
        // in the pipes, and the object reads them all as it notices the end.
        if (!ended && processEndedSeen.load())
            ended =
                process->waitForFinished(endedDrainMs) || process->state() == QProcess::NotRunning;
        while (process->bytesAvailable() > 0 || process->waitForReadyRead(0)) {
            readAvailable(buffer);
            if (!ended) break;
        }
        showDiagnostics(diagnosticsRedaction.take(process->readAllStandardError()));
        keep(redaction.finish(), buffer);
        showDiagnostics(diagnosticsRedaction.finish());
        // The worker thread owns the process again once this thread ends.
        process->moveToThread(homeThread);
    }
    if (output == FastLoadOutput::logged) {
        const int zero = buffer.indexOf('\0');
        if (zero >= 0) buffer.truncate(zero);
        MainUI::addLog(MainUI::levelInfo,
                       QStringLiteral("FastLoad output=\n") + QString::fromUtf8(buffer));
    }
    bodyDone.store(true, std::memory_order_release);
}
