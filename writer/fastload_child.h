#pragma once
// FastLoad as a child process: started with the script on its standard input,
// its output drained by a reader thread for as long as it runs, watched until
// it ends, killed when the run is aborted, reaped and deleted at close.
//
// Threads: the worker thread starts, waits, reads the exit code and
// releases; stopOutputReader and kill may come from any thread (abort). The
// reader uses the process only under processMutex. No path holds both locks:
// stopOutputReader holds threadMutex alone, and nobody waits for the reader
// while holding processMutex. While the reader runs, nothing that must go on
// takes processMutex: the worker waits for FastLoad's end on its handle, and
// abort stops the reader before it kills FastLoad.
#include <QByteArray>
#include <QMutex>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <thread>

#include "platform/child_process.h"
#include "platform/process_handle.h"
#include "writer/fastload_output_reader.h"
#include "writer/fastload_runner.h"

// Qt's process class as it stands: FastLoad needs no behaviour of its own.
using FastLoadProcess = QProcess;

class FastLoadChild final : public FastLoadRunner {
public:
    FastLoadChild() = default;
    FastLoadChild(const FastLoadChild&) = delete;
    FastLoadChild& operator=(const FastLoadChild&) = delete;
    // Stops the reader and kills and reaps FastLoad if it still runs.
    ~FastLoadChild() override;

    // Starts `program` with `arguments`, hands it `script` on its standard
    // input followed by end of file, and starts the reader. The script goes
    // through a pipe of the child's own, written by a thread of its own from
    // `script` alone, which is wiped once written (in every QByteArray that
    // shares it): it holds the password. The process object
    // stays until release() also when FastLoad does not start; *whyNot then
    // says why. `output`: whether the reader logs FastLoad's output when it stops.
    StartAnswer start(const QString& program, const QStringList& arguments, QByteArray script,
                      FastLoadOutput output, QString* whyNot) override;
    // The load's target, for the notices the reader logs; before start.
    void setLoadTable(const QString& tableName) override { loadTable = tableName; }
    // The text that the reader hides in FastLoad's output (the password);
    // before start, which lets it go.
    void setHiddenText(const QString& text) override { hiddenText = text; }
    // Waits, without any lock, in polls of `pollMs` until FastLoad has ended;
    // `stopping` is asked after each poll that timed out.
    EndWait waitForEnd(uint32_t pollMs, const std::function<bool()>& stopping) override;
    // FastLoad was started and has ended by now; does not wait.
    bool hasEnded() override;
    void stopOutputReader() override;
    // What FastLoad's output said of the load's table; read once the reader
    // has stopped (empty while it runs).
    FastLoadTableEvents tableEvents() const override;
    // After the reader has stopped and FastLoad has ended or been killed:
    // the lines it wrote after the reader's last read, for tableEvents. The
    // worker thread's.
    void drainEndedOutput() override;
    // Read after the reader has stopped; -1 without a process.
    int exitCode() override;
    bool endedAbnormally() override;
    // Kills FastLoad if it runs (started and not yet ended).
    void kill() override;
    // This child killed FastLoad, so its exit code tells nothing of the load.
    bool killedIt() const override { return killed.load(); }
    // Reaps and deletes the process object and closes the handle.
    void release() override;

    // FastLoad was started in this run and not yet released; the worker
    // thread's, which alone starts and releases.
    bool started() const override { return startedIt; }
    // The process object is there (from start until release). The worker's,
    // which alone sets and clears it, so it asks without the lock: the
    // reader takes the lock again as soon as it lets go of it after each
    // pass, and a QMutex is not fair, so a worker waiting for it can wait for
    // as long as FastLoad runs.
    bool hasProcess() const override { return fastLoadProcess != nullptr; }
    bool hasReader() const override;
    // Also guards what abort touches besides the process (the free-slot
    // counter), so that nothing of it goes while abort uses it.
    QMutex& processLock() const { return processMutex; }

private:
    void collectStatusLocked();

    FastLoadProcess* fastLoadProcess = nullptr;
    FastLoadOutputReader* outputReader = nullptr;
    mutable QMutex processMutex;
    mutable QMutex threadMutex;
    // Taken when FastLoad starts: stays valid until release, whoever reaps the
    // process, so the worker can watch FastLoad without any lock.
    platform::ProcessHandle fastLoadHandle;
    platform::ChildInput input;
    std::thread scriptWriter;  // the worker thread's alone
    std::atomic<bool> killed{false};
    bool startedIt = false;  // the worker thread's alone
    QString loadTable;       // the worker thread's, read once by start
    // Written by the reader's thread while it runs, then under threadMutex.
    FastLoadTableEvents seenOfTable;
    QString hiddenText;  // the worker thread's, handed on by start
};
