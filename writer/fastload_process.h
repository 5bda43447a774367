#pragma once
// The FastLoad child process and the thread that drains its output.
#include <QProcess>
#include <QSemaphore>
#include <QThread>
#include <atomic>

class TeradataWriter;

class FastLoadProcess : public QProcess {
public:
    FastLoadProcess() : QProcess(nullptr) {}
};

// Drains FastLoad's standard output while it runs, so that FastLoad never
// blocks on a full pipe. The process object is handed to this thread while it
// runs (QProcess may only be used from the thread it belongs to) and handed
// back to `homeThread` when the thread ends.
class FastLoadOutputReader : public QThread {
public:
    FastLoadOutputReader(TeradataWriter* writer, QThread* homeThread);

    void requestStop();

    TeradataWriter* writer;
    std::atomic<bool> stopRequested{false};

protected:
    void run() override;

private:
    void readAvailable(QProcess* process, QByteArray& buffer, bool keep);

    QThread* homeThread;
    QSemaphore stopSignal;
};
