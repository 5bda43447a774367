// Faults at three points of a load: before the first row reaches FastLoad, in
// the middle of the records, and at the end marker. FastLoad killed or stopped,
// the console killed or interrupted, abort from another thread. Whatever
// happens, the run ends soon with a clear message, nothing of ours keeps
// running or stays in /dev/shm, and what the run says it left of the table is
// what the table holds: FastLoad keeps what each statement did, so a job
// stopped after its DROP TABLE has dropped the table, and one stopped while
// loading leaves it paused.
#include <gtest/gtest.h>
#include <signal.h>

#include <QFileInfo>
#include <QProcess>
#include <atomic>
#include <charconv>
#include <memory>
#include <mutex>
#include <thread>

#include "tests/e2e_support.h"
#include "writer/teradata_writer_test_peer.h"
#include "writer/tests/run_support.h"

using namespace e2e;

namespace {

// The bound within which a run must end once the fault has come. Sanitized
// builds run every process several times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int slowdown = 4;
#else
constexpr int slowdown = 1;
#endif
constexpr int stopBoundMs = 2000 * slowdown;
// How long a stalled FastLoad is left alone before the user interrupts: the
// ring fills up and the writer waits on it.
constexpr int stallMs = 400;

const QByteArray password = "fault-Pass-5521";

const QByteArray createTable =
    "<CreateTable>CREATE MULTISET TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(60), PICK CHAR(1)) "
    "UNIQUE PRIMARY INDEX (ID)</CreateTable>"
    "<Definitions><Def name='NAME' len='60'/><Def name='PICK' len='1'/></Definitions>";
// Only rows whose PICK is y are loaded: a long stretch of n rows keeps the run
// busy before its first loaded row.
const QByteArray actionAttributes = "tableName='T' login='loader' password='" + password +
                                    "' writeAllRows='0' testCol='PICK' testValue='y'";

const QByteArray header = "ID:int,NAME,PICK\n";

QByteArray csvRow(int id, const QByteArray& name, char pick) {
    return QByteArray::number(id) + ',' + name + ',' + pick + '\n';
}

// Rows first to last, all alike but for their key.
std::string csvRows(int first, int last, const char* name, char pick) {
    std::string text;
    text.reserve(static_cast<size_t>(last - first + 1) * 24);
    char number[16];
    for (int i = first; i <= last; ++i) {
        text.append(number, std::to_chars(number, number + sizeof number, i).ptr);
        text += ',';
        text += name;
        text += ',';
        text += pick;
        text += '\n';
    }
    return text;
}

// The console reads its input in blocks of 64 KiB and waits for a block to be
// full: header and rows that end exactly at the block's end are all handed on
// at once, and the console then waits for more.
QByteArray oneInputBlock() {
    constexpr int block = 64 * 1024;
    QByteArray text = header;
    int id = 1;
    for (; block - text.size() > 60; ++id) text += csvRow(id, "n" + QByteArray::number(id), 'y');
    const QByteArray start = QByteArray::number(id) + ",";
    const QByteArray end = ",y\n";
    text += start + QByteArray(block - text.size() - start.size() - end.size(), 'x') + end;
    return text;
}

// One database with an account and a loaded table T, and the inputs, made
// once; every test works on its own copy of the database.
struct SuiteData {
    Workspace ws;
    QString database;
    std::string loadedState;

    // Many rows that the test column skips, then rows to load: enough of them
    // that FastLoad, which logs on in some milliseconds, is still loading when
    // a test that saw it start signals it.
    QString skipThenLoad() {
        const QString path = ws.path("skip.csv");
        if (!QFile::exists(path))
            writeFile(path, QByteArray::fromStdString(header.toStdString() +
                                                      csvRows(1, 300000, "n", 'n') +
                                                      csvRows(300001, 400000, "late", 'y')));
        return path;
    }
    // Rows to load, enough for a load that takes a while.
    QString manyRows() {
        const QString path = ws.path("many.csv");
        if (!QFile::exists(path))
            writeFile(path, QByteArray::fromStdString(header.toStdString() +
                                                      csvRows(1, 1200000, "row", 'y')));
        return path;
    }
};

// Made on first use and kept for the whole program.
std::unique_ptr<SuiteData> makeSuiteData() {
    auto data = std::make_unique<SuiteData>();
    Workspace& ws = data->ws;
    if (!ws.addUser("loader", password)) {
        ADD_FAILURE() << "no account";
        return nullptr;
    }
    writeFile(ws.path("small.csv"), header + csvRow(1, "one", 'y') + csvRow(2, "two", 'y') +
                                        csvRow(3, "three", 'n') + csvRow(4, "four", 'y') +
                                        csvRow(5, "five", 'y'));
    const Result load = run(binary("brevanto-console"),
                            {"run", "--action", ws.action(actionAttributes, createTable), "--input",
                             ws.path("small.csv")});
    if (load.exitCode != 0) {
        ADD_FAILURE() << load.err.toStdString();
        return nullptr;
    }
    data->database = ws.db();
    data->loadedState = databaseState(ws.db());
    if (data->loadedState.find("T: [1|one|y|] [2|two|y|] [4|four|y|] [5|five|y|]") ==
        std::string::npos) {
        ADD_FAILURE() << data->loadedState;
        return nullptr;
    }
    return data;
}

SuiteData* suiteData() {
    static const std::unique_ptr<SuiteData> data = makeSuiteData();
    return data.get();
}

class Faults : public ::testing::Test {
protected:
    void SetUp() override {
        suite = suiteData();
        ASSERT_NE(suite, nullptr);
        ASSERT_TRUE(QFile::copy(suite->database, ws.db()));
        before = oursInDevShm();
    }

    void TearDown() override {
        // Whatever a failed check left behind must not outlive the test; the
        // id is only trusted while it still names this test's FastLoad.
        if (isOurs(fastLoadPid)) ::kill(static_cast<pid_t>(fastLoadPid), SIGKILL);
        if (console.state() != QProcess::NotRunning) {
            console.kill();
            console.waitForFinished();
        }
    }

    void startConsole(const QString& input) {
        console.setStandardOutputFile(QProcess::nullDevice());
        console.setStandardErrorFile(ws.path("console.err"));
        console.start(
            binary("brevanto-console"),
            {"run", "--action", ws.action(actionAttributes, createTable), "--input", input});
        ASSERT_TRUE(console.waitForStarted(10000));
    }

    qint64 consolePid() const { return console.processId(); }

    static bool catchesInterrupt(qint64 pid) {
        for (const QByteArray& line :
             readFile(QStringLiteral("/proc/%1/status").arg(pid)).split('\n'))
            if (line.startsWith("SigCgt:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGINT - 1)) & 1;
        return false;
    }

    // How far the process has read the file, -1 when it has it not open.
    static qint64 readPosition(qint64 pid, const QString& path) {
        const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
        const QString target = QFileInfo(path).canonicalFilePath();
        for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System)) {
            if (QFileInfo(fds + QLatin1Char('/') + fd).symLinkTarget() != target) continue;
            for (const QByteArray& line :
                 readFile(QStringLiteral("/proc/%1/fdinfo/%2").arg(pid).arg(fd)).split('\n'))
                if (line.startsWith("pos:")) return line.mid(4).trimmed().toLongLong();
        }
        return -1;
    }

    // FastLoad is the console's only child.
    bool fastLoadStarted() {
        const qint64 parent = consolePid();
        if (parent <= 0) return false;
        for (const qint64 child : childrenOf(parent)) {
            // Its command line names this test's database.
            if (readFile(QStringLiteral("/proc/%1/cmdline").arg(child))
                    .contains(ws.db().toUtf8())) {
                fastLoadPid = child;
                return true;
            }
        }
        return false;
    }

    // Only a process of this test is ever signalled: a stale or null id (the
    // process group!) never is.
    bool isOurs(qint64 pid) const {
        return pid > 0 && readFile(QStringLiteral("/proc/%1/cmdline").arg(pid))
                              .contains(ws.dir.path().toUtf8());
    }

    // FastLoad has opened the ring and begun loading: the table is marked
    // paused from BEGIN LOADING on.
    bool fastLoadInTheJob() {
        return fastLoadStarted() && !ringsMappedBy(fastLoadPid).isEmpty() &&
               tableHeld(ws.db(), "T", "4") == TableHeld::paused;
    }

    void signalFastLoad(int signalNumber) {
        ASSERT_TRUE(isOurs(fastLoadPid)) << "FastLoad has gone: " << consoleLog().toStdString();
        ASSERT_EQ(::kill(static_cast<pid_t>(fastLoadPid), signalNumber), 0);
    }
    void signalConsole(int signalNumber) {
        ASSERT_TRUE(isOurs(consolePid())) << "the console has gone: " << consoleLog().toStdString();
        ASSERT_EQ(::kill(static_cast<pid_t>(consolePid()), signalNumber), 0);
    }

    // The rings the console has mapped now: their names must be gone at the end.
    void noteRings() {
        for (const QString& ring : ringsMappedBy(consolePid()))
            ringNames << devShmNamesOfRing(ring);
    }

    QString consoleLog() { return QString::fromUtf8(readFile(ws.path("console.err"))); }

    // What must hold after every fault.
    void expectNothingLeft() {
        const QString marker = ws.dir.path();
        EXPECT_TRUE(waitUntil([&] { return processesMentioning(marker).isEmpty(); }, stopBoundMs))
            << "left running: " << processesMentioning(marker).join('\n').toStdString();
        EXPECT_TRUE(waitUntil([&] { return stillInDevShm(ringNames).isEmpty(); }, stopBoundMs))
            << "left in /dev/shm: " << stillInDevShm(ringNames).join(' ').toStdString();
        // Without a ring seen, anything new of ours counts (other programs'
        // rings come and go meanwhile, so the names seen are the better test).
        if (ringNames.isEmpty()) {
            EXPECT_EQ(leftoversSince(before), QStringList());
        }
        // A console killed says nothing; whatever the table holds then, it
        // holds no row of this job.
        if (!consoleKilled) {
            const TableHeld held = tableHeld(ws.db(), "T", "4");
            EXPECT_TRUE(saidAsHeld(consoleLog(), held));
            const ::testing::TestInfo* test =
                ::testing::UnitTest::GetInstance()->current_test_info();
            std::printf("%s: the table is %s, the run said %u\n", test->name(), heldName(held),
                        tableSaid(consoleLog()));
            if (held == TableHeld::asBefore) {
                EXPECT_EQ(query(ws.db(), "SELECT * FROM T ORDER BY 1"),
                          query(suite->database, "SELECT * FROM T ORDER BY 1"))
                    << "as it was, row by row";
            }
        }
    }
    bool consoleKilled = false;

    void expectEndsWithin(int boundMs) {
        QElapsedTimer clock;
        clock.start();
        const bool ended = console.waitForFinished(boundMs);
        RecordProperty("stopMs", static_cast<int>(clock.elapsed()));
        EXPECT_TRUE(ended) << "the run did not end within " << boundMs << " ms\n"
                           << consoleLog().toStdString();
    }

    void expectInterrupted() {
        expectEndsWithin(stopBoundMs);
        EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(console.exitCode(), 130) << consoleLog().toStdString();
        EXPECT_TRUE(consoleLog().contains("Interrupted: stopping the run"))
            << consoleLog().toStdString();
    }

    // FastLoad's end reported as a failed load.
    void expectFastLoadFailure() {
        expectEndsWithin(stopBoundMs);
        EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(console.exitCode(), 1) << consoleLog().toStdString();
        EXPECT_TRUE(consoleLog().contains("error: FastLoad: ")) << consoleLog().toStdString();
        EXPECT_FALSE(consoleLog().contains("The load is committed"));
    }

    void expectKilled() {
        expectEndsWithin(stopBoundMs);
        EXPECT_EQ(console.exitStatus(), QProcess::CrashExit);
    }

    // Reach a point of the load. Before the first row: the console skips rows
    // (or has just started FastLoad for the first loaded row). In the middle:
    // FastLoad takes records while thousands more come. At the end marker: the
    // whole input is in, FastLoad is held still so that the job cannot end,
    // and the writer waits for FastLoad's end.
    void reachBeforeFirstRow(bool needFastLoad) {
        startConsole(suite->skipThenLoad());
        if (needFastLoad) {
            ASSERT_TRUE(waitUntil([&] { return fastLoadStarted(); }, 30000))
                << consoleLog().toStdString();
        } else {
            // The console catches SIGINT from its start; its run is set up
            // once it reads the input past the header's chunk, and from then
            // on it skips rows until the first one to load.
            ASSERT_TRUE(waitUntil(
                [&] {
                    return catchesInterrupt(consolePid()) &&
                           readPosition(consolePid(), suite->skipThenLoad()) > 3 * 64 * 1024;
                },
                30000));
        }
        noteRings();
    }
    void reachMiddle() {
        startConsole(suite->manyRows());
        ASSERT_TRUE(waitUntil([&] { return fastLoadInTheJob(); }, 30000))
            << consoleLog().toStdString();
        QThread::msleep(100);
        noteRings();
    }
    void reachEndMarker() {
        startConsole(QStringLiteral("-"));
        console.write(oneInputBlock());
        ASSERT_TRUE(console.waitForBytesWritten(10000));
        ASSERT_TRUE(waitUntil([&] { return fastLoadInTheJob(); }, 30000))
            << consoleLog().toStdString();
        noteRings();
        signalFastLoad(SIGSTOP);
        console.closeWriteChannel();
        // The end of input reaches the writer, which writes the end marker and
        // then waits for a FastLoad that cannot end.
        QThread::msleep(300);
        ASSERT_EQ(console.state(), QProcess::Running) << consoleLog().toStdString();
    }

    void stallFastLoadThenInterrupt() {
        signalFastLoad(SIGSTOP);
        // A stalled FastLoad does not end the run by itself: it is alive, and
        // the writer waits for it as long as the host lets it.
        EXPECT_FALSE(console.waitForFinished(stallMs)) << consoleLog().toStdString();
        signalConsole(SIGINT);
        expectInterrupted();
    }

    SuiteData* suite = nullptr;
    Workspace ws;
    QProcess console;
    qint64 fastLoadPid = -1;
    QStringList before;
    QStringList ringNames;
};

// ---- The grid: each fault at each moment of a load -------------------------

enum class Fault { fastLoadKilled, consoleKilled, consoleInterrupted, fastLoadStalled };
enum class Moment { beforeTheFirstRow, inTheMiddle, atTheEndMarker };

struct GridCell {
    Fault fault;
    Moment moment;
};

std::string cellName(const ::testing::TestParamInfo<GridCell>& info) {
    static const char* const faults[] = {"FastLoadKilled", "ConsoleKilled", "ConsoleInterrupted",
                                         "FastLoadStalled"};
    static const char* const moments[] = {"BeforeTheFirstRow", "InTheMiddle", "AtTheEndMarker"};
    return std::string(faults[static_cast<int>(info.param.fault)]) +
           moments[static_cast<int>(info.param.moment)];
}

class FaultGrid : public Faults, public ::testing::WithParamInterface<GridCell> {
protected:
    void reach(Moment moment, bool needFastLoad) {
        switch (moment) {
            case Moment::beforeTheFirstRow:
                reachBeforeFirstRow(needFastLoad);
                break;
            case Moment::inTheMiddle:
                reachMiddle();
                break;
            case Moment::atTheEndMarker:
                reachEndMarker();
                break;
        }
    }
};

TEST_P(FaultGrid, EndsAsItShouldAndLeavesNothing) {
    const GridCell cell = GetParam();
    const bool before = cell.moment == Moment::beforeTheFirstRow;
    switch (cell.fault) {
        case Fault::fastLoadKilled:
            reach(cell.moment, true);
            if (HasFatalFailure()) return;
            signalFastLoad(SIGKILL);
            expectFastLoadFailure();
            if (cell.moment == Moment::atTheEndMarker) {
                EXPECT_TRUE(consoleLog().contains("(abnormal end)")) << consoleLog().toStdString();
            }
            break;
        case Fault::consoleKilled:
            // The console killed: FastLoad goes with it.
            reach(cell.moment, false);
            if (HasFatalFailure()) return;
            signalConsole(SIGKILL);
            consoleKilled = true;
            expectKilled();
            if (before) {
                EXPECT_FALSE(consoleLog().contains("FastLoad T")) << "the load had not started";
            }
            break;
        case Fault::consoleInterrupted:
            reach(cell.moment, false);
            if (HasFatalFailure()) return;
            signalConsole(SIGINT);
            expectInterrupted();
            if (before) {
                EXPECT_FALSE(consoleLog().contains("FastLoad T")) << "the load had not started";
            }
            break;
        case Fault::fastLoadStalled:
            // FastLoad stops giving slots back.
            reach(cell.moment, true);
            if (HasFatalFailure()) return;
            if (cell.moment == Moment::atTheEndMarker) {
                // FastLoad is stopped there already.
                EXPECT_FALSE(console.waitForFinished(stallMs)) << consoleLog().toStdString();
                signalConsole(SIGINT);
                expectInterrupted();
            } else {
                stallFastLoadThenInterrupt();
            }
            break;
    }
    expectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Grid, FaultGrid,
    ::testing::Values(GridCell{Fault::fastLoadKilled, Moment::beforeTheFirstRow},
                      GridCell{Fault::fastLoadKilled, Moment::inTheMiddle},
                      GridCell{Fault::fastLoadKilled, Moment::atTheEndMarker},
                      GridCell{Fault::consoleKilled, Moment::beforeTheFirstRow},
                      GridCell{Fault::consoleKilled, Moment::inTheMiddle},
                      GridCell{Fault::consoleKilled, Moment::atTheEndMarker},
                      GridCell{Fault::consoleInterrupted, Moment::beforeTheFirstRow},
                      GridCell{Fault::consoleInterrupted, Moment::inTheMiddle},
                      GridCell{Fault::consoleInterrupted, Moment::atTheEndMarker},
                      GridCell{Fault::fastLoadStalled, Moment::beforeTheFirstRow},
                      GridCell{Fault::fastLoadStalled, Moment::inTheMiddle},
                      GridCell{Fault::fastLoadStalled, Moment::atTheEndMarker}),
    cellName);

// The first loaded row has made the ring, and FastLoad is still logging on: no
// one but the dead console knows the names, and still none may stay.
TEST_F(Faults, ConsoleKilledAsTheRingIsMade) {
    startConsole(suite->manyRows());
    ASSERT_TRUE(waitUntil([&] { return !ringsMappedBy(consolePid()).isEmpty(); }, 30000))
        << consoleLog().toStdString();
    noteRings();
    // Usually the names are still there: FastLoad has not opened the ring yet.
    RecordProperty("namesAtKill", static_cast<int>(stillInDevShm(ringNames).size()));
    signalConsole(SIGKILL);
    consoleKilled = true;
    expectKilled();
    expectNothingLeft();
}

// A job that died leaves SQLite's journal behind; the next job rolls it back
// and loads in full.
TEST_F(Faults, TheJobAfterAKilledOneLoadsInFull) {
    reachMiddle();
    signalFastLoad(SIGKILL);
    expectFastLoadFailure();
    const Result again = run(binary("brevanto-console"),
                             {"run", "--action", ws.action(actionAttributes, createTable),
                              "--input", suite->skipThenLoad()});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(scalar(ws.db(), "SELECT COUNT(*) FROM T"), "100000");
    EXPECT_EQ(scalar(ws.db(), "SELECT MIN(ID) || '-' || MAX(ID) FROM T"), "300001-400000");
}

// ---- abort from another thread, inside the host process ------------------

using namespace testing_support;

// One text column of 200000 bytes: a ring of 11 slots, of which the writer
// may fill 6 before the reader gives any back.
const std::vector<Column> wideColumns = {{"TXT", Kind::text}};

VectorSource wideRows(int count) {
    VectorSource source;
    for (int i = 0; i < count; ++i)
        source.rows.push_back(makeRow(wideColumns, {Value::str(QString::number(i))}));
    return source;
}

class AbortFromAnotherThread : public ::testing::Test {
protected:
    LogCapture log;
    GlobalParameters gp;
    CollectingSink sink;
    QTemporaryDir dir;
    QStringList before = oursInDevShm();

    // A FastLoad that reads its script and then never takes a record.
    std::unique_ptr<TeradataWriter> stalledWriter() {
        const QString path = dir.filePath(QStringLiteral("fastload"));
        // It notes its id, which exec keeps: the process must be gone at the end.
        writeFile(path, "#!/bin/sh\necho $$ >\"$0.pid\"\ncat >/dev/null\nexec sleep 30\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return makeWriter("<TeradataWriter tableName='T' maxStringLength='200000' fastLoadPath='" +
                              path.toUtf8() + "'/>",
                          &gp);
    }

    // Stops the run from another thread once `ready` holds, as a host's stop
    // button does, and notes when.
    std::thread stopper(TeradataWriter& writer, std::function<bool()> ready) {
        return std::thread([this, &writer, ready] {
            waitUntil(ready, 30000);
            gp.runState = GlobalParameters::runStateStopping;
            std::lock_guard<std::mutex> lock(closeGate);
            if (closing) return;
            abortedAt.start();
            writer.abort();
        });
    }

    // The host's run: open, the run function while the run goes on, close;
    // abort never overlaps close.
    void runAsHost(TeradataWriter& writer, VectorSource& source) {
        writer.connectInputPin(0, &source);
        writer.connectOutputPin(0, &sink);
        writer.setRunFunction();
        if (!writer.open())
            while (gp.runState.load() == GlobalParameters::runStateRunning &&
                   !writer.callRunFunction()) {
            }
        closingSoon = true;
        {
            std::lock_guard<std::mutex> lock(closeGate);
            closing = true;
            if (abortedAt.isValid()) {
                ::testing::Test::RecordProperty("stopMs", static_cast<int>(abortedAt.elapsed()));
                EXPECT_LT(abortedAt.elapsed(), stopBoundMs) << "the run took that long to stop";
            }
        }
        writer.close();
    }

    std::mutex closeGate;
    bool closing = false;
    std::atomic<bool> closingSoon{false};
    QElapsedTimer abortedAt;

    bool loadStarted() { return log.contains(3, QStringLiteral("FastLoad T")); }
    // Safe from any thread: the stand-in notes its id as it starts.
    bool fastLoadRunning() { return QFile::exists(dir.filePath(QStringLiteral("fastload.pid"))); }

    // The writer keeps the name of its last ring: all of it must be gone.
    void expectRingGone(TeradataWriter& writer) {
        const std::string& name = TeradataWriterTestPeer(writer).recordSink().mappingName;
        if (name.empty()) {
            EXPECT_EQ(leftoversSince(before), QStringList());
            return;
        }
        EXPECT_EQ(stillInDevShm(devShmNamesOfRing(QString::fromStdString(name))), QStringList());
    }

    void expectNothingLeft(TeradataWriter& writer) {
        const QByteArray pid = readFile(dir.filePath(QStringLiteral("fastload.pid"))).trimmed();
        if (!pid.isEmpty()) {
            const QString proc = QStringLiteral("/proc/") + QString::fromLatin1(pid);
            EXPECT_TRUE(waitUntil(
                [&] { return readFile(proc + QStringLiteral("/cmdline")).isEmpty(); }, stopBoundMs))
                << "FastLoad " << pid.toStdString() << " still runs";
        }
        EXPECT_FALSE(TeradataWriterTestPeer(writer).fastLoad().hasProcess());
        EXPECT_FALSE(TeradataWriterTestPeer(writer).fastLoad().hasReader());
        EXPECT_EQ(TeradataWriterTestPeer(writer).recordSink().ringStart, nullptr);
        EXPECT_TRUE(
            waitUntil([&] { return processesMentioning(dir.path()).isEmpty(); }, stopBoundMs))
            << processesMentioning(dir.path()).join('\n').toStdString();
        expectRingGone(writer);
    }
};

TEST_F(AbortFromAnotherThread, BeforeTheFirstRowStartsNothing) {
    auto writer = stalledWriter();
    VectorSource source = wideRows(3);
    std::thread t = stopper(*writer, [] { return true; });
    t.join();
    runAsHost(*writer, source);
    EXPECT_TRUE(sink.rows.empty());
    EXPECT_FALSE(loadStarted());
    expectNothingLeft(*writer);
}

TEST_F(AbortFromAnotherThread, WakesAWriterWaitingForARecordSlot) {
    auto writer = stalledWriter();
    VectorSource source = wideRows(50);
    // Six records fill the free slots; the seventh waits.
    std::thread t =
        stopper(*writer, [&] { return fastLoadRunning() && (QThread::msleep(300), true); });
    runAsHost(*writer, source);
    t.join();
    EXPECT_EQ(sink.rows.size(), 6u);
    EXPECT_FALSE(log.contains(3, QStringLiteral("FastLoading"))) << "a stopped run has no report";
    expectNothingLeft(*writer);
}

TEST_F(AbortFromAnotherThread, WakesAWriterWaitingForTheEndMarkerSlot) {
    auto writer = stalledWriter();
    // Six records take every free slot: the end marker finds the ring full.
    VectorSource source = wideRows(6);
    std::thread t =
        stopper(*writer, [&] { return fastLoadRunning() && (QThread::msleep(300), true); });
    runAsHost(*writer, source);
    t.join();
    EXPECT_EQ(sink.rows.size(), 6u);
    EXPECT_EQ(writer->rowsSent, 6);
    expectNothingLeft(*writer);
}

// abort at any moment of a real load (the stand-in and the companion library),
// from the first instant to after the end: the run always ends, FastLoad goes,
// and the writer says what it left of the table: complete, or as far as
// FastLoad had got.
class AbortAtAnyMoment : public AbortFromAnotherThread,
                         public ::testing::WithParamInterface<int> {};

TEST_P(AbortAtAnyMoment, EndsCleanly) {
    const SuiteData* suite = suiteData();
    ASSERT_NE(suite, nullptr);
    Workspace ws;
    ASSERT_TRUE(QFile::copy(suite->database, ws.db()));
    auto writer = makeWriter("<TeradataWriter tableName='T' login='loader' password='" + password +
                                 "' ep='0' fastLoadPath='" + binary("fastload-sim").toUtf8() +
                                 "' flOptions='--db " + ws.db().toUtf8() + "'>" + createTable +
                                 "</TeradataWriter>",
                             &gp);
    const std::vector<Column> columns = {
        {"ID", Kind::integer}, {"NAME", Kind::text}, {"PICK", Kind::text}};
    VectorSource source;
    constexpr int rows = 20000;
    for (int i = 1; i <= rows; ++i)
        source.rows.push_back(makeRow(
            columns, {Value::num(static_cast<uint32_t>(i)), Value::str("n"), Value::str("y")}));
    const int delayMs = GetParam();
    QElapsedTimer clock;
    clock.start();
    std::thread t =
        stopper(*writer, [&] { return closingSoon.load() || clock.elapsed() >= delayMs; });
    runAsHost(*writer, source);
    RecordProperty("runMs", static_cast<int>(clock.elapsed()));
    t.join();
    EXPECT_FALSE(TeradataWriterTestPeer(*writer).fastLoad().hasProcess());
    EXPECT_TRUE(
        waitUntil([&] { return processesMentioning(ws.dir.path()).isEmpty(); }, stopBoundMs))
        << processesMentioning(ws.dir.path()).join('\n').toStdString();
    expectRingGone(*writer);
    // What the writer's log says it left of the table is what the table holds.
    const TableHeld held = tableHeld(ws.db(), "T", "4");
    RecordProperty("outcome", heldName(held));
    if (!loadStarted()) {
        EXPECT_EQ(held, TableHeld::asBefore) << "FastLoad never ran";
    } else {
        EXPECT_TRUE(saidAsHeld(log.joined(), held));
    }
    if (held == TableHeld::loaded) {
        EXPECT_EQ(scalar(ws.db(), "SELECT COUNT(*) FROM T"), std::to_string(rows))
            << "a partial load";
    }
}

INSTANTIATE_TEST_SUITE_P(Delays, AbortAtAnyMoment, ::testing::Values(0, 10, 60, 150, 5000),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "after" + std::to_string(info.param) + "ms";
                         });

}  // namespace
