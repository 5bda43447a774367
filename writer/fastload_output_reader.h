#pragma once
// The thread that drains FastLoad's standard output while FastLoad runs, so
// that FastLoad never blocks on a full pipe.
#include <QByteArray>
#include <QSemaphore>
#include <QThread>
#include <atomic>

#include "writer/fastload_notices.h"
#include "writer/fastload_output_redaction.h"
#include "writer/table_state.h"

class QMutex;
class QProcess;

// What becomes of FastLoad's output once the reader ends: logged whole (the
// debug setting), or dropped after its notices were logged.
enum class FastLoadOutput { dropped, logged };

class FastLoadOutputReader : public QThread {
public:
    // Borrows the process and the lock that guards it from the FastLoad child
    // that starts this thread; the child stops the thread before it lets
    // either go. The process object belongs to this thread while it runs
    // (QProcess may only be used from the thread it belongs to) and is handed
    // back to `homeThread` when it ends. `output` says whether the output is
    // logged when the thread ends or dropped. Notices about `tableName` (the load's
    // target) are logged as they come. `secret` (the password) is hidden in
    // every line of the output before anything of it is looked at or logged.
    // `tableEvents`, when given, is fed every piece of output on this thread;
    // it is borrowed like the process and read only once the thread has ended.
    FastLoadOutputReader(QProcess* process, QMutex* processMutex, FastLoadOutput output,
                         QThread* homeThread, const QString& tableName = QString(),
                         const QString& secret = QString(),
                         FastLoadTableEvents* tableEvents = nullptr);

    // Any thread; the thread ends after its current pass and a final drain.
    // `processEnded`: the system has seen FastLoad end, so the drain takes
    // all that it wrote, which the process object may not have read yet.
    void requestStop(bool processEnded = false);

    std::atomic<bool> stopRequested{false};
    std::atomic<bool> processEndedSeen{false};
    // Set, with release order, as the last thing the thread body does: whoever
    // has waited for the thread reads it before deleting the object, so that
    // the order of the thread's work before its end is one that a race
    // detector sees too (Qt's own wait is not instrumented).
    std::atomic<bool> bodyDone{false};

protected:
    void run() override;

private:
    void readAvailable(QByteArray& buffer);
    void keep(const QByteArray& lines, QByteArray& buffer);
    static void showDiagnostics(const QByteArray& lines);

    QProcess* const process;
    QMutex* const processMutex;
    const FastLoadOutput output;
    QThread* const homeThread;
    QSemaphore stopSignal;
    FastLoadOutputRedaction redaction;
    FastLoadOutputRedaction diagnosticsRedaction;  // standard error's own lines
    FastLoadNotices notices;
    FastLoadTableEvents* const tableEvents;
};
