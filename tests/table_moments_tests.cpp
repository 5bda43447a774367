// What a run says it left of its table, at each moment a run can end, against
// what the stand-in's SQLite file holds (T's rows, whether T is there, the
// pause mark). FastLoad keeps what each statement did: before FastLoad the
// table is untouched; after the script's DROP TABLE it is gone, after its
// CREATE TABLE empty; from BEGIN LOADING until END LOADING has finished it is
// paused; after END LOADING it is loaded. Each moment is reached by the job
// failing there, by Ctrl-C to the console, or by the stand-in killed; where
// a moment can be reached only by timing, the trials are counted by what the
// table held, and every one must agree with what the run said.
#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <map>

#include "tests/e2e_support.h"

using namespace e2e;

namespace {

// A comma and a double quote: the LOGON line quotes the password.
const QByteArray password = "p,w\"x-7";

const QByteArray createTable =
    "<CreateTable>CREATE MULTISET TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(20)) "
    "UNIQUE PRIMARY INDEX (ID)</CreateTable><Definitions><Def name='NAME' len='20'/></Definitions>";

// The built-in script with one statement of the user's put in at `at`: the
// XML holds the placeholders escaped.
QByteArray scriptWith(const char* before, const QByteArray& statement) {
    QByteArray script =
        "sessions &lt;MaxSession&gt; &lt;MinSession&gt;;\n"
        "logon &lt;TDPID&gt;/&lt;Login&gt;,&lt;Password&gt;;\n&lt;Notify&gt;\n"
        "DROP TABLE T_e1;\nDROP TABLE T_e2;\nDROP TABLE T;\n&lt;CreateTable&gt;\n"
        "set record formatted trim trailing;\n&lt;Defines&gt;\n"
        "begin loading T errorfiles T_e1, T_e2 NODROP INDICATORS;\n&lt;Insert&gt;\n"
        "end loading;\nlogoff;\n";
    const qsizetype at = script.indexOf(before);
    if (at >= 0) script.insert(at, statement + "\n");
    return "<Script>" + script + "</Script>";
}

class TableMoments : public ::testing::Test {
protected:
    Workspace ws;

    void SetUp() override {
        ASSERT_TRUE(ws.addUser("loader", password));
        writeFile(ws.path("in.csv"), "ID:int,NAME\n7,earlier\n8,earlier\n");
        const Result first = run(binary("brevanto-console"),
                                 {"run", "--action", action(), "--input", ws.path("in.csv")});
        ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
        ASSERT_EQ(scalar(ws.db(), "SELECT COUNT(*) FROM T"), "2");
    }

    QString action(const QByteArray& children = createTable, const QByteArray& attributes = "") {
        // In a single-quoted attribute a '"' stands as it is.
        return ws.action("tableName='T' login='loader' password='" + password + "' " + attributes,
                         children);
    }

    // The console on `input`, in the background.
    void start(QProcess& console, const QString& actionFile, const QString& input,
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
        console.setProcessEnvironment(env);
        console.setStandardOutputFile(QProcess::nullDevice());
        console.setStandardErrorFile(ws.path("console.err"));
        console.start(binary("brevanto-console"),
                      {"run", "--action", actionFile, "--input", input});
        ASSERT_TRUE(console.waitForStarted(10000));
    }
    QString err() { return QString::fromUtf8(readFile(ws.path("console.err"))); }

    // The stand-in: the console's child whose command line names this database.
    qint64 fastLoadOf(const QProcess& console) {
        for (const qint64 child : childrenOf(console.processId()))
            if (readFile(QStringLiteral("/proc/%1/cmdline").arg(child)).contains(ws.db().toUtf8()))
                return child;
        return -1;
    }

    QString manyRows() {
        const QString path = ws.path("many.csv");
        if (!QFile::exists(path)) {
            std::string csv = "ID:int,NAME\n";
            for (int i = 1; i <= 400000; ++i) csv += std::to_string(i) + ",n\n";
            writeFile(path, QByteArray::fromStdString(csv));
        }
        return path;
    }

    // The stand-in's test hook: the console's environment holds the job
    // inside END LOADING's work, before it applies and commits the rows,
    // until the file at hold() is there (saying "fail": it fails there).
    QString hold() { return ws.path("hold"); }
    QString holdReached() { return hold() + ".reached"; }
    QProcessEnvironment heldInApplication() {
        QFile::remove(hold());
        QFile::remove(holdReached());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FASTLOAD_SIM_HOLD_APPLICATION"), hold());
        return env;
    }
};

// ---- The job failing at each moment -----------------------------------------

TEST_F(TableMoments, TheJobFailingAtEachMoment) {
    writeFile(ws.path("three.csv"), "ID:int,NAME\n1,a\n2,b\n3,c\n");
    // Loaded, it holds another number of rows than before.
    writeFile(ws.path("four.csv"), "ID:int,NAME\n1,a\n2,b\n3,c\n4,d\n");
    writeFile(ws.path("latin.csv"), "ID:int,NAME\n1,a\n2,\xe2\x82\xac\n3,c\n");
    const struct {
        const char* moment;
        QByteArray children;
        const char* input;
        TableHeld held;
        int exitCode;
        bool failInApplication = false;
    } cases[] = {
        {"before FastLoad: a reserved word as a column name", createTable, "reserved.csv",
         TableHeld::asBefore, 1},
        {"after the DROP: a CREATE TABLE FastLoad refuses",
         "<CreateTable>CREATE TABLE T (ID INTEGR)</CreateTable>", "three.csv", TableHeld::gone, 1},
        {"after the CREATE: a statement FastLoad does not know",
         createTable + scriptWith("set record", "bogus statement;"), "three.csv", TableHeld::empty,
         1},
        {"in acquisition: ERRLIMIT reached by text a LATIN column cannot hold",
         createTable + scriptWith("begin loading", "ERRLIMIT 1;"), "latin.csv", TableHeld::paused,
         1},
        {"in application: the database fails while END LOADING applies the rows", createTable,
         "four.csv", TableHeld::paused, 1, true},
        {"after END LOADING: a statement FastLoad does not know",
         createTable + scriptWith("logoff", "bogus statement;"), "four.csv", TableHeld::loaded, -1},
    };
    writeFile(ws.path("reserved.csv"), "ID:int,SELECT\n1,a\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moment);
        const std::string rowsBefore = scalar(ws.db(), "SELECT COUNT(*) FROM T");
        const QProcessEnvironment env =
            c.failInApplication ? heldInApplication() : QProcessEnvironment::systemEnvironment();
        if (c.failInApplication) writeFile(hold(), "fail\n");
        QProcess console;
        start(console, action(c.children), ws.path(c.input), env);
        ASSERT_TRUE(console.waitForFinished(120000));
        const Result r{console.exitCode(),
                       console.exitStatus() == QProcess::CrashExit,
                       {},
                       readFile(ws.path("console.err"))};
        if (c.exitCode >= 0) {
            EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        }
        if (c.failInApplication) {
            EXPECT_TRUE(QFile::exists(holdReached()));
            // FastLoad's return code for a failure of the database.
            EXPECT_TRUE(r.err.contains("FastLoad Process ExitCode=12")) << r.err.toStdString();
        }
        const TableHeld held = tableHeld(ws.db(), "T", rowsBefore);
        EXPECT_EQ(held, c.held) << heldName(held) << "\n" << r.err.toStdString();
        EXPECT_TRUE(saidAsHeld(r.err, held));
        // The next case starts from a loaded table again: a paused one is
        // freed by the DROP TABLE of the built-in script.
        const Result again = run(binary("brevanto-console"),
                                 {"run", "--action", action(), "--input", ws.path("three.csv")});
        ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
        ASSERT_EQ(tableHeld(ws.db(), "T", "3"), TableHeld::asBefore);
    }
}

// ---- Ctrl-C and the stand-in killed ---------------------------------------------

enum class Stop { interrupted, fastLoadKilled };

struct Trials {
    std::map<TableHeld, int> held;
    int disagreed = 0;
};

class StoppedMoments : public TableMoments, public ::testing::WithParamInterface<Stop> {
protected:
    // One trial: the console started, stopped when `reached` says so.
    void trial(const std::function<bool(qint64 fastLoad)>& reached, Trials* trials,
               const QString& input = QString(),
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
        QProcess console;
        start(console, action(), input.isEmpty() ? manyRows() : input, env);
        qint64 fastLoad = -1;
        ASSERT_TRUE(waitUntil(
            [&] {
                fastLoad = fastLoadOf(console);
                return fastLoad > 0 && reached(fastLoad);
            },
            30000))
            << err().toStdString();
        if (GetParam() == Stop::interrupted)
            ASSERT_EQ(::kill(static_cast<pid_t>(console.processId()), SIGINT), 0);
        else
            ASSERT_EQ(::kill(static_cast<pid_t>(fastLoad), SIGKILL), 0);
        ASSERT_TRUE(console.waitForFinished(30000));
        EXPECT_NE(console.exitCode(), 0) << err().toStdString();
        const TableHeld held = tableHeld(ws.db(), "T", "2");
        ++trials->held[held];
        if (!saidAsHeld(err(), held)) {
            ++trials->disagreed;
            ADD_FAILURE() << saidAsHeld(err(), held).message();
        }
        // Free a paused table for the next trial, as the user would.
        const Result again = run(binary("brevanto-console"),
                                 {"run", "--action", action(), "--input", ws.path("in.csv")});
        ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    }

    void record(const char* moment, const Trials& t) {
        std::string text;
        for (const auto& [held, n] : t.held)
            text += std::string(heldName(held)) + "=" + std::to_string(n) + " ";
        RecordProperty(moment, text + "disagreed=" + std::to_string(t.disagreed));
        std::printf("%s %s: %sdisagreed=%d\n",
                    GetParam() == Stop::interrupted ? "Ctrl-C" : "stand-in killed", moment,
                    text.c_str(), t.disagreed);
    }
};

// As soon as the stand-in runs: it is anywhere in its script, from before the
// DROP to loading.
TEST_P(StoppedMoments, AsSoonAsFastLoadRuns) {
    writeFile(ws.path("in.csv"), "ID:int,NAME\n7,earlier\n8,earlier\n");
    Trials trials;
    for (int i = 0; i < 8 && !HasFatalFailure(); ++i) trial([](qint64) { return true; }, &trials);
    record("soon after start", trials);
    EXPECT_EQ(trials.disagreed, 0);
}

// Once the script's DROP TABLE has run: the stand-in is after the DROP, after
// the CREATE or loading by the time the stop comes.
TEST_P(StoppedMoments, AfterTheDrop) {
    Trials trials;
    for (int i = 0; i < 8 && !HasFatalFailure(); ++i)
        trial(
            [&](qint64) {
                // A locked file says nothing: only a table gone or emptied counts.
                const std::string n = scalar(ws.db(), "SELECT COUNT(*) FROM T");
                return n == "0" || n.find("no such table") != std::string::npos;
            },
            &trials);
    record("after the DROP", trials);
    EXPECT_EQ(trials.disagreed, 0);
    EXPECT_EQ(trials.held[TableHeld::asBefore], 0);
}

// In acquisition: the table is marked paused and the companion takes records.
TEST_P(StoppedMoments, InAcquisition) {
    Trials trials;
    for (int i = 0; i < 3 && !HasFatalFailure(); ++i)
        trial([&](qint64) { return tableHeld(ws.db(), "T", "2") == TableHeld::paused; }, &trials);
    record("in acquisition", trials);
    EXPECT_EQ(trials.disagreed, 0);
    EXPECT_EQ(trials.held[TableHeld::paused], 3);
}

// In application: END LOADING has begun its work and holds there, the rows
// acquired and not yet applied.
TEST_P(StoppedMoments, InApplication) {
    writeFile(ws.path("four.csv"), "ID:int,NAME\n1,a\n2,b\n3,c\n4,d\n");
    Trials trials;
    for (int i = 0; i < 3 && !HasFatalFailure(); ++i)
        trial(
            [&](qint64) {
                return QFile::exists(holdReached()) &&
                       tableHeld(ws.db(), "T", "2") == TableHeld::paused;
            },
            &trials, ws.path("four.csv"), heldInApplication());
    record("in application", trials);
    EXPECT_EQ(trials.disagreed, 0);
    EXPECT_EQ(trials.held[TableHeld::paused], 3);
}

INSTANTIATE_TEST_SUITE_P(Stops, StoppedMoments,
                         ::testing::Values(Stop::interrupted, Stop::fastLoadKilled),
                         [](const ::testing::TestParamInfo<Stop>& info) {
                             return info.param == Stop::interrupted ? "CtrlC" : "FastLoadKilled";
                         });

// ---- What the writer says before the load ----------------------------------------

TEST_F(TableMoments, ATextFieldWiderThanItsColumnAndAReservedTableName) {
    // No Def for NAME: its field is CHAR(maxStringLength), wider than VARCHAR(20).
    const Result wide =
        run(binary("brevanto-console"),
            {"run", "--action",
             action("<CreateTable>CREATE MULTISET TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(20)) "
                    "UNIQUE PRIMARY INDEX (ID)</CreateTable>"),
             "--input", ws.path("in.csv")});
    EXPECT_EQ(wide.exitCode, 0) << wide.err.toStdString();
    EXPECT_EQ(wide.err.count("cut by Teradata without a word"), 1) << wide.err.toStdString();
    EXPECT_TRUE(
        wide.err.contains("NAME is VARCHAR(20) in CreateTable but its field is "
                          "CHAR(1000): <Def name='NAME' len='20'/> fits it"))
        << wide.err.toStdString();
    EXPECT_LT(wide.err.indexOf("cut by Teradata"), wide.err.indexOf("info: FastLoad T"));

    const Result reserved = run(
        binary("brevanto-console"),
        {"run", "--action",
         ws.action("tableName='SELECT' login='loader' password='" + password + "'", createTable),
         "--input", ws.path("in.csv")});
    EXPECT_EQ(reserved.exitCode, 1) << reserved.err.toStdString();
    EXPECT_TRUE(
        reserved.err.contains("error: TeradataWriter Error: Cannot load the table 'SELECT' "
                              "because 'SELECT' is a Reserved Teradata Keyword"))
        << reserved.err.toStdString();
    EXPECT_EQ(tableHeld(ws.db(), "T", "2"), TableHeld::asBefore);
}

// ---- The password ------------------------------------------------------------

TEST_F(TableMoments, APasswordWithACommaAndAQuoteLogsOn) {
    // SetUp loaded with it; once more, and its text shows nowhere.
    const Result r = run(binary("brevanto-console"),
                         {"run", "--action", action(createTable, "outputScript='1' debug='1'"),
                          "--input", ws.path("in.csv")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(scalar(ws.db(), "SELECT COUNT(*) FROM T"), "2");
    EXPECT_FALSE(r.err.contains("p,w")) << r.err.toStdString();
}

}  // namespace
