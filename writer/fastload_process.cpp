// The FastLoad child: start, the reader, the wait for the end, kill, release.
#include "writer/fastload_process.h"

#include <QMutexLocker>
#include <QThread>

#include "host/main_ui.h"
#include "platform/child_process.h"
#include "writer/fastload_output_reader.h"

namespace {

constexpr int startTimeoutMs = 30000;
constexpr int reapTimeoutMs = 5000;

}  // namespace

FastLoadChild::~FastLoadChild() {
    stopOutputReader();
    kill();
    release();
}

StartAnswer FastLoadChild::start(const QString& program, const QStringList& arguments,
                                 QByteArray script, bool keepOutput, QString* whyNot) {
    auto* process = new FastLoadProcess();
    {
        QMutexLocker lock(&processMutex);
        fastLoadProcess = process;
        killed = false;
    }
    // FastLoad's own diagnostics on standard error go to the host's.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    platform::tieChildToHost(*process);
    process->start(program, arguments, QIODevice::ReadWrite);
    if (program.isEmpty() || !process->waitForStarted(startTimeoutMs)) {
        *whyNot = program.isEmpty() ? QStringLiteral("no program named") : process->errorString();
        return StartAnswer::notStarted;
    }
    startedIt = true;
    const int64_t pid = process->processId();
    if (pid > 0) {
        platform::assignProcessToJob(MainUI::getJobHandle(), pid);
        std::string error;
        fastLoadHandle.openPid(pid, &error);
    }
    // The password travels only here, on FastLoad's standard input; the
    // reader wipes these bytes once they are written.
    process->write(script);
    process->closeWriteChannel();

    auto* reader = new FastLoadOutputReader(process, &processMutex, keepOutput, std::move(script),
                                            QThread::currentThread());
    // The reader's waits drive the process object (and flush the script), so
    // the object has to belong to the reader's thread while it runs.
    process->moveToThread(reader);
    {
        QMutexLocker lock(&threadMutex);
        outputReader = reader;
    }
    reader->start(QThread::InheritPriority);
    return StartAnswer::started;
}

void FastLoadChild::stopOutputReader() {
    QMutexLocker lock(&threadMutex);
    if (outputReader == nullptr) return;
    outputReader->requestStop();
    outputReader->wait();
    delete outputReader;
    outputReader = nullptr;
}

EndWait FastLoadChild::waitForEnd(uint32_t pollMs, const std::function<bool()>& stopping) {
    {
        QMutexLocker lock(&processMutex);
        if (fastLoadProcess == nullptr || !fastLoadHandle.isOpen()) return EndWait::ended;
    }
    // No lock while waiting: the reader keeps draining FastLoad's output.
    for (;;) {
        if (fastLoadHandle.wait(pollMs) != platform::WaitResult::timedOut) return EndWait::ended;
        if (stopping()) return EndWait::stopping;
    }
}

bool FastLoadChild::hasEnded() {
    return fastLoadHandle.isOpen() && fastLoadHandle.wait(0) == platform::WaitResult::signalled;
}

// The reader has stopped and the object is this thread's again; the process
// has ended, so this only collects its status. Under processMutex: abort may
// look at the process object from another thread meanwhile.
void FastLoadChild::collectStatusLocked() {
    if (fastLoadProcess->state() != QProcess::NotRunning) fastLoadProcess->waitForFinished(reapTimeoutMs);
}

int FastLoadChild::exitCode() {
    QMutexLocker lock(&processMutex);
    if (fastLoadProcess == nullptr) return -1;
    collectStatusLocked();
    return fastLoadProcess->exitCode();
}

bool FastLoadChild::endedAbnormally() {
    QMutexLocker lock(&processMutex);
    if (fastLoadProcess == nullptr) return false;
    collectStatusLocked();
    return fastLoadProcess->exitStatus() == QProcess::CrashExit;
}

void FastLoadChild::kill() {
    QMutexLocker lock(&processMutex);
    if (fastLoadProcess != nullptr && fastLoadProcess->state() != QProcess::NotRunning) {
        fastLoadProcess->kill();
        killed = true;
    }
}

void FastLoadChild::release() {
    QMutexLocker lock(&processMutex);
    if (fastLoadProcess != nullptr) {
        // Reap it here: a process object destroyed while its process runs
        // would complain and wait itself.
        if (fastLoadProcess->state() != QProcess::NotRunning) {
            fastLoadProcess->kill();
            fastLoadProcess->waitForFinished(reapTimeoutMs);
        }
        delete fastLoadProcess;
        fastLoadProcess = nullptr;
    }
    fastLoadHandle.close();
    startedIt = false;
}

bool FastLoadChild::hasProcess() const {
    QMutexLocker lock(&processMutex);
    return fastLoadProcess != nullptr;
}

bool FastLoadChild::hasReader() const {
    QMutexLocker lock(&threadMutex);
    return outputReader != nullptr;
}
