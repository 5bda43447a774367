#pragma once
// FastLoad in the test's own process, lent to a writer in place of the child
// process: it keeps what it was started with (program, arguments, the script
// that would have reached its standard input), reads the ring in memory as
// the companion library reads the shared one, and answers as the stand-in
// would: its end, its exit code, the statistics of a load it took to its end,
// the lines its output says about the table. What it does is its Behaviour.
//
// Threads: the records are read by a thread of its own, as FastLoad reads
// them in its own process; kill and stopOutputReader may come from any thread.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "writer/fastload_runner.h"
#include "writer/tests/support/memory_slot_ring.h"

class InProcessFastLoad final : public FastLoadRunner {
public:
    struct Behaviour {
        // How the start goes, and what it says when it fails.
        StartAnswer start = StartAnswer::started;
        QString whyNot;
        // Reads the records, up to the end marker; or never touches the ring.
        bool readsRecords = false;
        // Ends on its own: at once (no records read), or once it has read the
        // end marker. Otherwise it runs until it is killed.
        bool ends = true;
        int exitCode = 0;
        // Reports the end of a complete load through the notify exit once it
        // has read the end marker: every record read, sent and loaded, no
        // row in an error table, return code 0.
        bool reportsLoad = false;
        // What it writes on its standard output before it ends.
        QByteArray output;
    };

    InProcessFastLoad(MemorySlotRing& ring, Behaviour behaviour);
    ~InProcessFastLoad() override;

    StartAnswer start(const QString& program, const QStringList& arguments, QByteArray script,
                      FastLoadOutput output, QString* whyNot) override;
    void setLoadTable(const QString& tableName) override { loadTable = tableName; }
    void setHiddenText(const QString& text) override { hiddenText = text; }
    EndWait waitForEnd(uint32_t pollMs, const std::function<bool()>& stopping) override;
    bool hasEnded() override;
    void stopOutputReader() override;
    FastLoadTableEvents tableEvents() const override;
    void drainEndedOutput() override {}
    int exitCode() override;
    bool endedAbnormally() override;
    void kill() override;
    bool killedIt() const override;
    void release() override;
    bool started() const override { return startedIt; }
    bool hasProcess() const override { return process; }
    bool hasReader() const override;

    // ---- What it was given, and what it read ----
    int starts = 0;
    QString program;
    QStringList arguments;
    QByteArray script;  // a copy, taken before the writer's bytes are wiped
    FastLoadOutput output = FastLoadOutput::dropped;
    QString loadTable;
    QString hiddenText;
    // The records read, each without its kind byte; read once it has ended.
    std::vector<std::vector<uint8_t>> records;
    bool sawEndMarker = false;

private:
    // A poll of the end, far shorter than the child's: nothing is waited for
    // but this process's own threads.
    static constexpr uint32_t pollLimitMs = 1;
    void readRecords();
    void endLocked(int code);

    MemorySlotRing& ring;
    const Behaviour behaviour;
    mutable std::mutex mutex;
    std::condition_variable endedChanged;
    std::thread reader;
    bool process = false;
    bool startedIt = false;
    bool readerRuns = false;
    bool ended = false;
    bool killed = false;
    int code = -1;
};
