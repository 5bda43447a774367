// The FastLoad child: start, the reader, the wait for the end, kill, release.
#include "writer/fastload_child.h"

#include <QMutexLocker>
#include <QThread>
#include <utility>

#include "host/main_ui.h"
#include "platform/wait_result.h"
#include "writer/fastload_output_reader.h"
#include "writer/wipe.h"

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
                                 QByteArray script, FastLoadOutput output, QString* whyNot) {
    const QString secret = std::exchange(hiddenText, QString());
    // Made before the first child: a child must never run outside it.
    void* const job = MainUI::getJobHandle();
    auto* process = new FastLoadProcess();
    {
        QMutexLocker lock(&processMutex);
        fastLoadProcess = process;
        killed = false;
    }
    std::string error;
    if (!input.open(&error)) {
        wipeShared(script);
        *whyNot = QString::fromStdString(error);
        return StartAnswer::notStarted;
    }
    // FastLoad's own diagnostics on standard error go to the host's, through
    // the reader, which hides the password in them (a syntax error in a
    // CREATE text that holds it repeats the password).
    process->setProcessChannelMode(QProcess::SeparateChannels);
    platform::prepareChild(*process, &input);
    // Read only: standard input is the pipe, not the process object's.
    bool running = false;
    platform::startChild(*process, [&] {
        process->start(program, arguments, QIODevice::ReadOnly);
        running = !program.isEmpty() && process->waitForStarted(startTimeoutMs);
    });
    if (!running) {
        wipeShared(script);
        input.close();
        *whyNot = program.isEmpty() ? QStringLiteral("no program named") : process->errorString();
        return StartAnswer::notStarted;
    }
    input.closeReadEnd();
    if (!platform::admitChild(*process, job, &error)) {
        // It has run nothing yet, and never will.
        process->kill();
        process->waitForFinished(reapTimeoutMs);
        wipeShared(script);
        input.close();
        *whyNot = QString::fromStdString(error);
        return StartAnswer::notTied;
    }
    startedIt = true;
    const int64_t pid = process->processId();
    if (pid > 0) fastLoadHandle.openPid(pid, &error);
    // The password travels only here, on FastLoad's standard input. A thread
    // of its own, since FastLoad may start loading (and wait for records from
    // this thread) before it has read the rest of a long script.
    scriptWriter = std::thread([this, bytes = std::move(script)] {
        input.writeAll(bytes.constData(), static_cast<size_t>(bytes.size()));
        wipeShared(bytes);
        input.closeWriteEnd();
    });

    {
        QMutexLocker lock(&threadMutex);
        seenOfTable = FastLoadTableEvents(loadTable);
    }
    auto* reader = new FastLoadOutputReader(
        process, &processMutex, output, QThread::currentThread(), loadTable, secret, &seenOfTable);
    // The reader's waits drive the process object, so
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
    // The handle is the worker's, but it is released only after the worker's
    // own call here, which waits for this lock.
    outputReader->requestStop(hasEnded());
    outputReader->wait();
    const bool bodyDone = outputReader->bodyDone.load(std::memory_order_acquire);
    Q_ASSERT(bodyDone);
    Q_UNUSED(bodyDone);
    delete outputReader;
    outputReader = nullptr;
}

EndWait FastLoadChild::waitForEnd(uint32_t pollMs, const std::function<bool()>& stopping) {
    // Both are the worker's: no lock, which the reader holds for up to a
    // second per pass and takes again at once.
    if (fastLoadProcess == nullptr || !fastLoadHandle.isOpen()) return EndWait::ended;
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
    if (fastLoadProcess->state() != QProcess::NotRunning)
        fastLoadProcess->waitForFinished(reapTimeoutMs);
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
        // Said before the signal: the worker, waiting on the process, may see
        // it gone and ask killedIt before this thread runs again.
        killed = true;
        fastLoadProcess->kill();
    }
}

void FastLoadChild::release() {
    QMutexLocker lock(&processMutex);
    // A FastLoad that has ended or been killed takes no more input: the
    // script's writer is done or fails now.
    if (scriptWriter.joinable()) {
        if (fastLoadProcess != nullptr && fastLoadProcess->state() != QProcess::NotRunning)
            fastLoadProcess->kill();
        scriptWriter.join();
    }
    input.close();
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

FastLoadTableEvents FastLoadChild::tableEvents() const {
    QMutexLocker lock(&threadMutex);
    return outputReader == nullptr ? seenOfTable : FastLoadTableEvents();
}

void FastLoadChild::drainEndedOutput() {
    // Never waits: a FastLoad that has not ended yet would hold the caller up.
    if (hasReader() || !hasEnded()) return;
    QByteArray rest;
    {
        QMutexLocker lock(&processMutex);
        if (fastLoadProcess == nullptr) return;
        collectStatusLocked();
        while (fastLoadProcess->bytesAvailable() > 0 || fastLoadProcess->waitForReadyRead(0))
            rest += fastLoadProcess->readAllStandardOutput();
    }
    QMutexLocker lock(&threadMutex);
    if (outputReader == nullptr) seenOfTable.take(rest);
}

bool FastLoadChild::hasReader() const {
    QMutexLocker lock(&threadMutex);
    return outputReader != nullptr;
}
