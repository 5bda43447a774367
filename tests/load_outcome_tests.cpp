// What a run says became of its rows, judged from what FastLoad reported
// through the notify exit: a load whose end FastLoad reported is complete,
// whatever happened to the FastLoad process afterwards; a run that FastLoad
// did not take to the end of loading says that none of its rows was loaded
// and what it left of the table; rows that FastLoad set aside raise the
// warning flag. Also the start
// failure's path and passwords that the LOGON line cannot carry.
#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <functional>
#include <thread>

#include "tests/e2e_support.h"
#include "writer/tests/run_support.h"

using namespace e2e;
using namespace testing_support;

namespace {

const QByteArray password = "outcome-Pass-3391";

const QByteArray createTable =
    "<CreateTable>CREATE MULTISET TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(20)) "
    "UNIQUE PRIMARY INDEX (ID)</CreateTable>"
    "<Definitions><Def name='NAME' len='20'/></Definitions>";

const std::vector<Column> columns = {{"ID", Kind::integer}, {"NAME", Kind::text}};

struct Key {
    Value id;
    const char* name;
};

VectorSource rowsOf(const std::vector<Key>& keys) {
    VectorSource source;
    for (const Key& k : keys) source.rows.push_back(makeRow(columns, {k.id, Value::str(k.name)}));
    return source;
}

VectorSource numberedRows(int count) {
    VectorSource source;
    for (int i = 1; i <= count; ++i)
        source.rows.push_back(
            makeRow(columns, {Value::num(static_cast<uint32_t>(i)), Value::str("n")}));
    return source;
}

class LoadOutcome : public ::testing::Test {
protected:
    Workspace ws;
    LogCapture log;
    GlobalParameters gp;
    CollectingSink sink;

    void SetUp() override { ASSERT_TRUE(ws.addUser("loader", password)); }

    std::unique_ptr<TeradataWriter> writerFor(const QString& fastLoad) {
        return makeWriter("<TeradataWriter tableName='T' login='loader' password='" + password +
                              "' ep='0' fastLoadPath='" + fastLoad.toUtf8() + "' flOptions='--db " +
                              ws.db().toUtf8() + "'>" + createTable + "</TeradataWriter>",
                          &gp);
    }

    // A FastLoad that runs the whole job (committed, every statistic
    // reported) and then does not exit: the moment between FastLoad's commit
    // and its end. It notes when the job is done.
    QString fastLoadThatLingers() {
        return writeShellScript(
            ws.path("lingering-fastload"),
            "\"" + binary("fastload-sim") + "\" \"$@\"\ntouch \"$0.done\"\nexec sleep 30");
    }
    bool jobDone() { return QFile::exists(ws.path("lingering-fastload.done")); }

    QString shellFastLoad(const QByteArray& body) {
        return writeShellScript(ws.path("shell-fastload"), QString::fromUtf8(body));
    }

    // Stops the run as a host's stop button does, once `ready` holds; `ready`
    // runs on the stopping thread.
    void runStoppedWhen(TeradataWriter& writer, VectorSource& source,
                        const std::function<bool()>& ready) {
        std::thread stopper([&] {
            ASSERT_TRUE(waitUntil(ready, 30000));
            gp.runState = GlobalParameters::runStateStopping;
            writer.abort();
        });
        runPipeline(writer, source, sink, gp);
        stopper.join();
    }

    std::string rowsInTable() { return scalar(ws.db(), "SELECT COUNT(*) FROM T"); }
};

// ---- Rows set aside by FastLoad ----------------------------------------------

struct SetAsideCase {
    const char* what;
    std::vector<Key> keys;
    int warningFlag;
    const char* reportLine;
};

TEST_F(LoadOutcome, RowsFastLoadSetAsideRaiseTheWarningFlag) {
    const SetAsideCase cases[] = {
        {"every row loaded", {{Value::num(1), "a"}, {Value::num(2), "b"}}, 0, "Records Loaded=2"},
        {"a key twice: the second error table",
         {{Value::num(1), "a"}, {Value::num(1), "b"}},
         1,
         "Rows in Error Table2 (Records dropped)=1"},
        {"NULL into NOT NULL: the first error table",
         {{Value::num(1), "a"}, {Value::none(), "b"}},
         1,
         "Rows in Error Table1 (Records dropped)=1"},
        {"a whole row twice: fewer loaded than sent",
         {{Value::num(1), "a"}, {Value::num(1), "a"}},
         1,
         "Records Loaded=1"},
    };
    for (const SetAsideCase& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture caseLog;
        gp.runState = GlobalParameters::runStateRunning;
        auto writer = writerFor(binary("fastload-sim"));
        VectorSource source = rowsOf(c.keys);
        runPipeline(*writer, source, sink, gp);
        EXPECT_TRUE(caseLog.contains(MainUI::levelInfo, QString::fromUtf8(c.reportLine)))
            << caseLog.joined().toStdString();
        EXPECT_EQ(writer->warningFlag, c.warningFlag) << caseLog.joined().toStdString();
        EXPECT_EQ(writer->errorFlag, 0);
        EXPECT_EQ(gp.runState.load(), GlobalParameters::runStateRunning);
        EXPECT_TRUE(caseLog.at(MainUI::levelError).empty()) << caseLog.joined().toStdString();
    }
}

// ---- Stopped after FastLoad reported the end of loading ------------------------

TEST_F(LoadOutcome, AStopAfterTheEndOfLoadingIsNoFailure) {
    auto writer = writerFor(fastLoadThatLingers());
    VectorSource source = numberedRows(50);
    runStoppedWhen(*writer, source, [&] { return jobDone(); });
    EXPECT_EQ(rowsInTable(), "50");
    EXPECT_TRUE(log.at(MainUI::levelError).empty()) << log.joined().toStdString();
    EXPECT_FALSE(log.joined().contains("failed")) << log.joined().toStdString();
    EXPECT_FALSE(log.joined().contains("none of")) << log.joined().toStdString();
    // Either the long report (FastLoad's end seen first) or, when the stop was
    // seen first, the line that close writes.
    EXPECT_TRUE(log.contains(MainUI::levelInfo, "Records Loaded=50") ||
                log.contains(MainUI::levelInfo, "50 rows are in the table \"T\""))
        << log.joined().toStdString();
    EXPECT_EQ(writer->errorFlag, 0);
    EXPECT_EQ(writer->warningFlag, 0)
        << "the exit code of a FastLoad the writer killed tells nothing";
}

TEST_F(LoadOutcome, ACtrlCAfterTheEndOfLoadingIsNoFailure) {
    writeFile(ws.path("in.csv"), "ID:int,NAME\n1,a\n2,b\n3,c\n");
    const QString action =
        ws.action("tableName='T' login='loader' password='" + password + "'", createTable);
    // The action aims at the lingering FastLoad instead of the stand-in.
    writeFile(action, readFile(action).replace(binary("fastload-sim").toUtf8(),
                                               fastLoadThatLingers().toUtf8()));
    QProcess console;
    console.setStandardOutputFile(QProcess::nullDevice());
    console.setStandardErrorFile(ws.path("console.err"));
    console.start(binary("brevanto-console"),
                  {"run", "--action", action, "--input", ws.path("in.csv")});
    ASSERT_TRUE(console.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return jobDone(); }, 30000));
    ASSERT_EQ(::kill(static_cast<pid_t>(console.processId()), SIGINT), 0);
    ASSERT_TRUE(console.waitForFinished(30000));
    const QString err = QString::fromUtf8(readFile(ws.path("console.err")));
    EXPECT_EQ(console.exitCode(), 130) << err.toStdString();
    EXPECT_FALSE(err.contains("error:")) << err.toStdString();
    EXPECT_FALSE(err.contains("failed")) << err.toStdString();
    EXPECT_TRUE(err.contains("Records Loaded=3") || err.contains("3 rows are in the table \"T\""))
        << err.toStdString();
    EXPECT_EQ(rowsInTable(), "3");
}

// ---- Runs that FastLoad did not take to the end of loading ---------------------

TEST_F(LoadOutcome, AStopBeforeTheEndSaysNoneOfTheRowsWasLoaded) {
    // Takes the script, never a record: the ring fills up and the writer waits.
    auto writer = writerFor(shellFastLoad("cat >/dev/null\ntouch \"$0.read\"\nexec sleep 30"));
    // 34-byte slots: a ring of 1 MiB holds thousands of them.
    VectorSource source = numberedRows(100);
    // Stopped once FastLoad has its script (a file: the log is the worker's).
    runStoppedWhen(*writer, source, [&] { return QFile::exists(ws.path("shell-fastload.read")); });
    EXPECT_TRUE(
        log.contains(MainUI::levelWarning,
                     QStringLiteral("FastLoad: the run stopped before FastLoad reached the end of "
                                    "loading of \"T\": none of the ")))
        << log.joined().toStdString();
    EXPECT_TRUE(log.contains(MainUI::levelWarning, "rows sent was loaded"));
    // A FastLoad killed before it said a word of its script may have run any
    // of the built-in script's steps.
    EXPECT_TRUE(log.contains(MainUI::levelWarning,
                             "FastLoad: the table \"T\" is in a state that is not known: it is as "
                             "it was, gone, empty or paused (being loaded)"))
        << log.joined().toStdString();
    EXPECT_FALSE(log.contains(MainUI::levelInfo, "FastLoading")) << "a stopped run has no report";
}

struct FailureCase {
    const char* what;
    QByteArray fastLoad;
    int rows;
    const char* part;
};

TEST_F(LoadOutcome, AFailedLoadSaysNoneOfItsRowsWasLoaded) {
    const FailureCase cases[] = {
        {"FastLoad ends before the end marker", "cat >/dev/null; exit 12", 60000,
         "exit code 12 before it had read all"},
        {"FastLoad ends with 8 after the end marker", "cat >/dev/null; exit 8", 2,
         "failed: FastLoad ended with exit code 8"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture caseLog;
        gp.runState = GlobalParameters::runStateRunning;
        auto writer = writerFor(shellFastLoad(c.fastLoad));
        VectorSource source = numberedRows(c.rows);
        runPipeline(*writer, source, sink, gp);
        const std::vector<QString> errors = caseLog.at(MainUI::levelError);
        ASSERT_EQ(errors.size(), 1u) << caseLog.joined().toStdString();
        EXPECT_TRUE(errors[0].contains(QString::fromUtf8(c.part))) << errors[0].toStdString();
        EXPECT_TRUE(errors[0].endsWith("none of its rows was loaded")) << errors[0].toStdString();
        EXPECT_FALSE(caseLog.contains(MainUI::levelWarning, "none of the")) << "said once";
        // It ended without FastLoad's closing lines: how far it ran is not known.
        EXPECT_TRUE(caseLog.contains(MainUI::levelWarning, "\" is in a state that is not known"))
            << caseLog.joined().toStdString();
        EXPECT_EQ(writer->errorFlag, 1);
    }
}

TEST_F(LoadOutcome, ACtrlCInTheMiddleSaysTheTableIsPaused) {
    std::string csv = "ID:int,NAME\n";
    for (int i = 1; i <= 400000; ++i) csv += std::to_string(i) + ",n\n";
    writeFile(ws.path("in.csv"), QByteArray::fromStdString(csv));
    QProcess console;
    console.setStandardOutputFile(QProcess::nullDevice());
    console.setStandardErrorFile(ws.path("console.err"));
    console.start(
        binary("brevanto-console"),
        {"run", "--action",
         ws.action("tableName='T' login='loader' password='" + password + "'", createTable),
         "--input", ws.path("in.csv")});
    ASSERT_TRUE(console.waitForStarted(10000));
    // The stand-in marks the table paused as BEGIN LOADING runs.
    ASSERT_TRUE(
        waitUntil([&] { return tableHeld(ws.db(), "T", "<none>") == TableHeld::paused; }, 30000))
        << readFile(ws.path("console.err")).toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(console.processId()), SIGINT), 0);
    ASSERT_TRUE(console.waitForFinished(30000));
    const QString err = QString::fromUtf8(readFile(ws.path("console.err")));
    EXPECT_EQ(console.exitCode(), 130) << err.toStdString();
    EXPECT_TRUE(err.contains(
        "warning: FastLoad: the run stopped before FastLoad reached the end of loading "
        "of \"T\": none of the "))
        << err.toStdString();
    EXPECT_EQ(tableHeld(ws.db(), "T", "<none>"), TableHeld::paused);
    EXPECT_TRUE(err.contains(
        "error: the table \"T\" is paused: it cannot be read until this action runs "
        "again, which drops it and loads anew, or a FastLoad restart finishes the load; "
        "none of this run's rows is in it"))
        << err.toStdString();
}

// ---- The start failure names the path tried ------------------------------------

TEST_F(LoadOutcome, AStartFailureNamesThePathTried) {
    auto writer = writerFor(ws.path("no such dir/fastload"));
    VectorSource source = numberedRows(1);
    runPipeline(*writer, source, sink, gp);
    EXPECT_EQ(log.at(MainUI::levelError),
              (std::vector<QString>{"Cannot run FastLoad: Check your path to \"FastLoad.exe\""}));
    const std::vector<QString> info = log.at(MainUI::levelInfo);
    ASSERT_FALSE(info.empty());
    EXPECT_TRUE(info[0].startsWith("FastLoad: tried to start \"" + ws.path("no such dir/fastload") +
                                   "\": "))
        << log.joined().toStdString();
    EXPECT_EQ(info.size(), 2u) << "that line, then close's sent rows: "
                               << log.joined().toStdString();
}

// ---- Passwords that the LOGON line cannot carry --------------------------------

struct PasswordCase {
    const char* what;
    QString password;
    bool refused;
};

TEST_F(LoadOutcome, APasswordTheLogonLineCannotCarryIsRefusedBeforeFastLoadStarts) {
    const QString tail = QStringLiteral("tail-Secret-8812");
    const PasswordCase cases[] = {
        {"a semicolon", "pw;" + tail, true},
        {"a line feed", "pw\n" + tail, true},
        {"a carriage return", "pw\r" + tail, true},
        {"a plain password", "pw-" + tail, false},
    };
    for (const PasswordCase& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture caseLog;
        gp.runState = GlobalParameters::runStateRunning;
        QFile::remove(ws.path("started"));
        auto writer =
            writerFor(shellFastLoad("touch \"$(dirname \"$0\")/started\"; cat >/dev/null"));
        writer->password = c.password;
        VectorSource source = numberedRows(2);
        runPipeline(*writer, source, sink, gp);
        EXPECT_EQ(QFile::exists(ws.path("started")), !c.refused);
        EXPECT_FALSE(caseLog.joined().contains(tail));
        if (c.refused) {
            const std::vector<QString> errors = caseLog.at(MainUI::levelError);
            ASSERT_EQ(errors.size(), 1u) << caseLog.joined().toStdString();
            EXPECT_TRUE(errors[0].startsWith("TeradataWriter Error: ")) << errors[0].toStdString();
            EXPECT_EQ(gp.runState.load(), GlobalParameters::runStateError);
            EXPECT_EQ(writer->errorFlag, 1);
            EXPECT_TRUE(sink.rows.empty() || writer->rowsSent == 0);
        }
    }
}

TEST_F(LoadOutcome, ATemplateWithoutThePasswordTakesAnyPassword) {
    auto writer = writerFor(shellFastLoad("cat >/dev/null"));
    writer->password = QStringLiteral("pw;x");
    writer->Script = QStringLiteral("logon tdp/u,fixed;\n<Notify>\n<Defines>\n<Insert>\n");
    VectorSource source = numberedRows(1);
    runPipeline(*writer, source, sink, gp);
    // FastLoad starts; this one reports nothing, so the run fails for that alone.
    const std::vector<QString> errors = log.at(MainUI::levelError);
    ASSERT_EQ(errors.size(), 1u) << log.joined().toStdString();
    EXPECT_TRUE(errors[0].contains(
        "failed: FastLoad ended with exit code 0 before it reported the end of loading"))
        << errors[0].toStdString();
}

// The CREATE text's "<Password>" is filled too, so the same refusal holds
// for it when the template itself has none.
TEST_F(LoadOutcome, APasswordTheCreateTextHoldsIsRefusedAlike) {
    QFile::remove(ws.path("started"));
    auto writer = writerFor(shellFastLoad("touch \"$(dirname \"$0\")/started\"; cat >/dev/null"));
    writer->password = QStringLiteral("pw;x");
    writer->Script =
        QStringLiteral("logon tdp/u,fixed;\n<CreateTable><Notify>\n<Defines>\n<Insert>\n");
    writer->CreateTable = QStringLiteral("CREATE USER U AS PASSWORD = <password>");
    VectorSource source = numberedRows(1);
    runPipeline(*writer, source, sink, gp);
    EXPECT_FALSE(QFile::exists(ws.path("started")));
    const std::vector<QString> errors = log.at(MainUI::levelError);
    ASSERT_EQ(errors.size(), 1u) << log.joined().toStdString();
    EXPECT_TRUE(errors[0].startsWith("TeradataWriter Error: ")) << errors[0].toStdString();
}

TEST_F(LoadOutcome, ThroughTheConsoleThePasswordsTailNeverShows) {
    writeFile(ws.path("in.csv"), "ID:int,NAME\n1,a\n");
    const QByteArray tail = "tail-Secret-4471";
    const Result r =
        run(binary("brevanto-console"),
            {"run", "--action",
             ws.action("tableName='T' login='loader' debug='1' password='pw;" + tail + "'",
                       createTable),
             "--input", ws.path("in.csv")});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("error: TeradataWriter Error: ")) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(tail)) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(tail));
}

}  // namespace
