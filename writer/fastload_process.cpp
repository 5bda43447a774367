// FastLoad as a child process: start with the script on its standard input,
// drain its output on a thread of its own, wait for its end, abort.
//
// Locks: processMutex guards fastLoadProcess and every use of it by the
// reader, abort and close; threadMutex guards outputReader. No path holds
// both: abort stops the reader (threadMutex) before it takes processMutex.
#include "writer/fastload_process.h"

#include <QMutexLocker>

#include "host/main_ui.h"
#include "writer/teradata_writer.h"

namespace {

constexpr int startTimeoutMs = 30000;
constexpr int readerWaitMs = 1000;
constexpr uint32_t endPollMs = 500;
// Once FastLoad has ended, no output can come; the reader then only waits for
// its stop request.
constexpr int idlePassMs = 100;

}  // namespace

FastLoadOutputReader::FastLoadOutputReader(TeradataWriter* w, QThread* home)
    : QThread(nullptr), writer(w), homeThread(home) {}

void FastLoadOutputReader::requestStop() {
    stopRequested.store(true);
    stopSignal.release();
}

void FastLoadOutputReader::readAvailable(QProcess* process, QByteArray& buffer, bool keep) {
    const QByteArray chunk = process->readAllStandardOutput();
    if (keep) buffer += chunk;
}

void FastLoadOutputReader::run() {
    const bool keep = writer->debug;
    QByteArray buffer;
    do {
        bool idle = true;
        {
            QMutexLocker lock(&writer->processMutex);
            if (QProcess* process = writer->fastLoadProcess) {
                if (process->state() != QProcess::NotRunning || process->bytesAvailable() > 0) {
                    idle = false;
                    if (process->bytesAvailable() > 0 || process->waitForReadyRead(readerWaitMs))
                        readAvailable(process, buffer, keep);
                }
            }
        }
        if (idle) stopSignal.tryAcquire(1, idlePassMs);
    } while (!stopRequested.load());

    {
        QMutexLocker lock(&writer->processMutex);
        if (QProcess* process = writer->fastLoadProcess) {
            // What FastLoad wrote before it ended is in the pipe or the
            // buffer; a FastLoad that still runs gets one last read only, so
            // that an abort is not held up by a chatty process.
            const bool ended = process->state() == QProcess::NotRunning;
            while (process->bytesAvailable() > 0 || process->waitForReadyRead(0)) {
                readAvailable(process, buffer, keep);
                if (!ended) break;
            }
            // The worker thread owns the process again once this thread ends.
            process->moveToThread(homeThread);
        }
    }
    if (keep) {
        const int zero = buffer.indexOf('\0');
        if (zero >= 0) buffer.truncate(zero);
        MainUI::addLog(MainUI::levelInfo, QStringLiteral("FastLoad output=\n") + QString::fromUtf8(buffer));
    }
}

bool TeradataWriter::startFastLoad(const QString& script) {
    auto* process = new FastLoadProcess();
    {
        QMutexLocker lock(&processMutex);
        fastLoadProcess = process;
    }
    // Split like a command line, but never handed to a shell: a quoted path
    // with blanks stays one word, and nothing in the settings is interpreted.
    QStringList words = QProcess::splitCommand(QStringLiteral("\"") + fastLoadPath +
                                               QStringLiteral("\" -i UTF8 -c UTF8 ") + flOptions);
    const QString program = words.isEmpty() ? QString() : words.takeFirst();
    // FastLoad's own diagnostics on standard error go to the host's.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
#if defined(Q_OS_UNIX)
    // A host that dies, even by SIGKILL, takes FastLoad with it.
    process->setChildProcessModifier([] { platform::prepareChildProcess(); });
#endif
    process->start(program, words, QIODevice::ReadWrite);
    if (program.isEmpty() || !process->waitForStarted(startTimeoutMs)) {
        MainUI::addLog(MainUI::levelError, QStringLiteral("Cannot run FastLoad: Check your path to \"FastLoad.exe\""));
        return false;
    }
    const int64_t pid = process->processId();
    if (pid > 0) {
        platform::assignProcessToJob(MainUI::getJobHandle(), pid);
        std::string error;
        fastLoadHandle.openPid(pid, &error);
    }
    // The password travels only here, on FastLoad's standard input.
    process->write(script.toUtf8());
    process->closeWriteChannel();

    auto* reader = new FastLoadOutputReader(this, QThread::currentThread());
    // The reader's waits drive the process object (and flush the script), so
    // the object has to belong to the reader's thread while it runs.
    process->moveToThread(reader);
    {
        QMutexLocker lock(&threadMutex);
        outputReader = reader;
    }
    reader->start(QThread::InheritPriority);
    return true;
}

void TeradataWriter::stopOutputReader() {
    QMutexLocker lock(&threadMutex);
    if (outputReader == nullptr) return;
    outputReader->requestStop();
    outputReader->wait();
    delete outputReader;
    outputReader = nullptr;
}

bool TeradataWriter::waitForFastLoadEnd() {
    {
        QMutexLocker lock(&processMutex);
        if (fastLoadProcess == nullptr || !fastLoadHandle.isOpen()) return true;
    }
    // No lock while waiting: the reader keeps draining FastLoad's output.
    for (;;) {
        const platform::WaitResult result = fastLoadHandle.wait(endPollMs);
        if (result != platform::WaitResult::timedOut) return true;
        if (globalParameters != nullptr &&
            globalParameters->runState.load() != GlobalParameters::runStateRunning)
            return false;
    }
}

int TeradataWriter::fastLoadExitCode() {
    // abort may look at the process object from another thread meanwhile.
    QMutexLocker lock(&processMutex);
    if (fastLoadProcess == nullptr) return -1;
    // The reader has stopped and the object is this thread's again; the
    // process has ended, so this only collects its status.
    if (fastLoadProcess->state() != QProcess::NotRunning) fastLoadProcess->waitForFinished(5000);
    return fastLoadProcess->exitCode();
}

bool TeradataWriter::fastLoadEndedAbnormally() {
    QMutexLocker lock(&processMutex);
    return fastLoadProcess != nullptr && fastLoadProcess->exitStatus() == QProcess::CrashExit;
}

void TeradataWriter::abort() {
    stopOutputReader();
    QMutexLocker lock(&processMutex);
    if (fastLoadProcess != nullptr && fastLoadProcess->state() != QProcess::NotRunning) fastLoadProcess->kill();
    // Lock-free: a FastLoad killed inside a counter operation cannot hold it up.
    sharedRing.wakeWriter(1000);
}
