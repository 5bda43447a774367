// What the console says became of a run's rows, and its exit status, when
// FastLoad ends without reporting the end of loading, when a stop comes after
// FastLoad has read every row, under the stand-in's dry run and under
// --pass-through-only: every report true, every status the documented one.
//
// Some FastLoads here are shell scripts standing in for a FastLoad whose
// notify exit wrote part of its statistics. They write into the ring header
// by hand, as the companion library does: the header is the first 224 bytes
// of the shared mapping (/dev/shm/<name> on Linux, <name> taken from the
// NOTIFY line's TEXT "<size> <name>"), and the statistics are little-endian
// int64 values, "records read" at offset 160 and "records loaded" at 192,
// all 0xFF (-1) until written. The mapping is held open (descriptor 4) before
// anything else: its name may be gone once the companion library has it.
#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <QRegularExpression>

#include "tests/e2e_support.h"
#include "writer/tests/run_support.h"

using namespace e2e;
using testing_support::writeShellScript;

namespace {

const QByteArray password = "outcome-Run-Pw-5517";

const QByteArray createTable =
    "<CreateTable>CREATE MULTISET TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(20)) "
    "UNIQUE PRIMARY INDEX (ID)</CreateTable><Definitions><Def name='NAME' len='20'/></Definitions>";

const QByteArray threeRows = "ID:int,NAME\n1,a\n2,b\n3,c\n";

// The shell lines that find the ring and write statistics into its header:
// `stat OFFSET VALUE` writes one int64 (VALUE below 256) at OFFSET.
const QString ringWriter = QStringLiteral(
    "script=$(cat)\n"
    "name=$(printf '%s\\n' \"$script\" | sed -n 's/.* TEXT \"[0-9]* \\([^\"]*\\)\".*/\\1/p')\n"
    "exec 4<>\"/dev/shm/$name\"\n"
    "stat() { printf \"\\\\$(printf '%03o' "
    "\"$2\")\\\\000\\\\000\\\\000\\\\000\\\\000\\\\000\\\\000\" |"
    " dd of=/dev/fd/4 bs=1 seek=\"$1\" conv=notrunc 2>/dev/null; }\n");

class RunOutcome : public ::testing::Test {
protected:
    Workspace ws;

    void SetUp() override {
        ASSERT_TRUE(ws.addUser("loader", password));
        // An earlier load that a failed run must leave as it is.
        writeFile(ws.path("in.csv"), "ID:int,NAME\n7,earlier\n8,earlier\n");
        const Result first = run(binary("brevanto-console"),
                                 {"run", "--action", action(""), "--input", ws.path("in.csv")});
        ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
        writeFile(ws.path("in.csv"), threeRows);
    }

    // flOptions among `attributes` takes the place of the workspace's own.
    QString action(const QByteArray& attributes, const QByteArray& children = createTable) {
        const QString file = ws.action(
            "tableName='T' login='loader' password='" + password + "' " + attributes, children);
        if (attributes.contains("flOptions=")) {
            QByteArray xml = readFile(file);
            xml.replace("flOptions='--db " + ws.db().toUtf8() + "' ", "");
            writeFile(file, xml);
        }
        return file;
    }

    // The action with another FastLoad program in place of the stand-in.
    QString actionWithFastLoad(const QString& program, const QByteArray& attributes = "") {
        const QString file = action(attributes);
        writeFile(file, readFile(file).replace(binary("fastload-sim").toUtf8(), program.toUtf8()));
        return file;
    }

    QString shellFastLoad(const char* name, const QString& body) {
        return writeShellScript(ws.path(name), body);
    }

    std::string rowsInTable() { return scalar(ws.db(), "SELECT COUNT(*) FROM T"); }

    // The console in the background, its standard error in a file.
    struct Background {
        QProcess process;
        QString errFile;
        QString err() const { return QString::fromUtf8(readFile(errFile)); }
    };
    void startConsole(Background& b, const QString& actionFile, const QStringList& extra = {}) {
        b.errFile = ws.path("console.err");
        b.process.setStandardOutputFile(QProcess::nullDevice());
        b.process.setStandardErrorFile(b.errFile);
        b.process.start(
            binary("brevanto-console"),
            QStringList{"run", "--action", actionFile, "--input", ws.path("in.csv")} + extra);
        ASSERT_TRUE(b.process.waitForStarted(10000));
    }
};

QString lastLine(const QByteArray& err) {
    return QString::fromUtf8(err).trimmed().split('\n').last();
}

// ---- FastLoad ends by itself without reporting the end of loading ----------

struct NeverReportedCase {
    const char* what;
    const char* program;  // empty: the stand-in
    QByteArray attributes;
    QByteArray script;  // empty: the built-in script
    TableHeld held;     // what the run leaves of the table
};

TEST_F(RunOutcome, AFastLoadThatNeverReportedTheEndOfLoadingFailsTheRun) {
    const QByteArray simOptions = "flOptions='--db " + ws.db().toUtf8();
    // Placeholders written as the XML file holds them.
    const QByteArray noEnd =
        "<Script>sessions 1;\nlogon &lt;TDPID&gt;/&lt;Login&gt;,&lt;Password&gt;;\n&lt;Notify&gt;\n"
        "DROP TABLE T;\n&lt;CreateTable&gt;\n&lt;Defines&gt;\n"
        "begin loading T errorfiles T_e1, T_e2 INDICATORS;\n&lt;Insert&gt;\nlogoff;</Script>";
    const QByteArray logoffFirst =
        "<Script>logon &lt;TDPID&gt;/&lt;Login&gt;,&lt;Password&gt;;\nlogoff;\n&lt;Notify&gt;\n"
        "&lt;Defines&gt;\n&lt;Insert&gt;\n</Script>";
    // The paused table comes last: it stays paused for any later job that
    // does not drop it.
    const NeverReportedCase cases[] = {
        {"a FastLoad that does nothing and ends with 0", "/bin/true", "", "", TableHeld::asBefore},
        {"a FastLoad that does nothing and ends with 1", "/bin/false", "", "", TableHeld::asBefore},
        {"an option the stand-in refuses", "", simOptions + " --bogus'", "", TableHeld::asBefore},
        {"a --db path cut in two at a blank", "",
         "flOptions='--db " + ws.path("a b.db").toUtf8() + "'", "", TableHeld::asBefore},
        {"a script that logs off after the logon", "", "", logoffFirst, TableHeld::asBefore},
        {"a script without END LOADING", "", "", noEnd, TableHeld::paused},
    };
    for (const NeverReportedCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = c.program[0] != '\0'
                                 ? actionWithFastLoad(QString::fromUtf8(c.program), c.attributes)
                                 : action(c.attributes, createTable + c.script);
        const Result r =
            run(binary("brevanto-console"), {"run", "--action", file, "--input", ws.path("in.csv"),
                                             "--output", ws.path("out.csv")});
        const std::string err = r.err.toStdString();
        EXPECT_EQ(r.exitCode, 1) << err;
        EXPECT_TRUE(r.err.contains("error: ")) << err;
        EXPECT_TRUE(r.err.contains("none of this run's rows is in")) << err;
        EXPECT_FALSE(r.err.contains("loaded into the table")) << err;
        EXPECT_TRUE(lastLine(r.err).startsWith("hint: ")) << err;
        const TableHeld held = tableHeld(ws.db(), "T", "2");
        EXPECT_EQ(held, c.held) << heldName(held);
        EXPECT_TRUE(saidAsHeld(r.err, held));
    }
}

// ---- The hint that closes a run that the writer refused --------------------

// The console picks it by the opening words of the writer's first error:
// each refusal here must bring its own hint, not the general one.
TEST_F(RunOutcome, EachRefusalOfTheWriterEndsWithItsHint) {
    const QString rename = QStringLiteral(
        "hint: rename the column in the CSV header: reserved words and names that begin like a "
        "number are refused even when quoted");
    const QString general =
        QStringLiteral("hint: the error above says what to change; FastLoad did not start");
    const struct {
        const char* what;
        QByteArray header;
        QByteArray attributes;
        QString hint;
    } cases[] = {
        {"a reserved word as a column name", "ID:int,SELECT", "", rename},
        {"a column name beginning like a number", "ID:int,1NAME", "", rename},
        {"a column name with a special character", "ID:int,NA-ME", "",
         rename + "; checkColumnNames='0' in the action lets other characters through"},
        {"no FastLoad where fastLoadPath points", "ID:int,NAME",
         "fastLoadPath='" + ws.path("no-such-fastload").toUtf8() + "'",
         "hint: fastLoadPath in the action names the FastLoad program; give its full path"},
        {"a password that the LOGON line cannot carry", "ID:int,NAME", "password='a;b'", general},
        {"a test column that is not there", "ID:int,NAME", "writeAllRows='0' testCol='NOPE'",
         general},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(ws.path("in.csv"), c.header + "\n1,a\n");
        QString file = action("");
        if (!c.attributes.isEmpty()) {
            // The case's attributes take the place of the action's own: an
            // attribute given twice is refused.
            QString xml = QString::fromUtf8(readFile(file));
            static const QRegularExpression attribute(QStringLiteral("(\\w+)='[^']*'"));
            for (const QRegularExpressionMatch& m :
                 attribute.globalMatch(QString::fromUtf8(c.attributes)))
                xml.remove(QRegularExpression(QStringLiteral("\\s") + m.captured(1) +
                                              QStringLiteral("='[^']*'")));
            xml.replace(QStringLiteral("<TeradataWriter "), QStringLiteral("<TeradataWriter ") +
                                                                QString::fromUtf8(c.attributes) +
                                                                QStringLiteral(" "));
            writeFile(file, xml.toUtf8());
        }
        const Result r = run(binary("brevanto-console"),
                             {"run", "--action", file, "--input", ws.path("in.csv")});
        const std::string err = r.err.toStdString();
        EXPECT_EQ(r.exitCode, 1) << err;
        EXPECT_EQ(lastLine(r.err), c.hint) << err;
        // Refused before FastLoad ran: the earlier load stays, and the run says so.
        EXPECT_EQ(rowsInTable(), "2") << "the earlier load is as it was";
        EXPECT_TRUE(saidAsHeld(r.err, TableHeld::asBefore));
    }
}

// ---- FastLoad had read every row but did not report the end of loading -------

TEST_F(RunOutcome, AnEndAfterTheWholeInputButBeforeTheReportIsUnknown) {
    const struct {
        const char* what;
        QString body;
    } cases[] = {
        {"ends with 0 after the end of input", ringWriter + "stat 160 3\nexit 0"},
        {"ends with 12 after the rows loaded, before the error tables",
         ringWriter + "stat 160 3\nstat 192 3\nexit 12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = actionWithFastLoad(shellFastLoad("read-all-fastload", c.body));
        const Result r = run(binary("brevanto-console"),
                             {"run", "--action", file, "--input", ws.path("in.csv")});
        const std::string err = r.err.toStdString();
        EXPECT_EQ(r.exitCode, 1) << err;
        EXPECT_TRUE(r.err.contains(
            "error: FastLoad: whether the rows of this run are in the table \"T\" is not "
            "known: FastLoad had read all 3 records"))
            << err;
        EXPECT_TRUE(r.err.contains("count the table's rows to see (SELECT COUNT(*) FROM T)"))
            << err;
        EXPECT_FALSE(r.err.contains("none of")) << err;
        EXPECT_FALSE(r.err.contains("loaded into the table")) << err;
        EXPECT_FALSE(r.err.contains("had ended its loading")) << err;
    }
}

TEST_F(RunOutcome, AStopAfterTheWholeInputButBeforeTheReportIsUnknown) {
    // The stand-in runs the whole job, then the figures from "records loaded"
    // on (offsets 192 to 223) are set back to -1: the moment between its
    // commit and its report, held open.
    const QString committedUnreported =
        ringWriter + QStringLiteral(
                         "printf '%s\\n' \"$script\" | \"%1\" \"$@\" >/dev/null\n"
                         "printf '%s' \"$(printf '\\377%.0s' $(seq 32))\" |"
                         " dd of=/dev/fd/4 bs=1 seek=192 conv=notrunc 2>/dev/null\n")
                         .arg(binary("fastload-sim"));
    const struct {
        const char* what;
        int signal;
        QString body;
        const char* rowsInTable;
    } cases[] = {
        {"Ctrl-C after the end of input", SIGINT, ringWriter + "stat 160 3\n", "2"},
        {"SIGTERM after the end of input", SIGTERM, ringWriter + "stat 160 3\n", "2"},
        {"Ctrl-C after the commit, before the report", SIGINT, committedUnreported, "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(ws.path("lingering-fastload.read"));
        const QString file = actionWithFastLoad(
            shellFastLoad("lingering-fastload", c.body + "touch \"$0.read\"\nexec sleep 30"));
        Background console;
        startConsole(console, file);
        ASSERT_TRUE(
            waitUntil([&] { return QFile::exists(ws.path("lingering-fastload.read")); }, 30000))
            << console.err().toStdString();
        ASSERT_EQ(::kill(static_cast<pid_t>(console.process.processId()), c.signal), 0);
        ASSERT_TRUE(console.process.waitForFinished(30000));
        const QString err = console.err();
        EXPECT_EQ(console.process.exitCode(), 1)
            << "neither a stop nor a success: " << err.toStdString();
        EXPECT_TRUE(
            err.contains("is not known: the run stopped after FastLoad had read all 3 records"))
            << err.toStdString();
        EXPECT_TRUE(
            err.contains("error: whether this run's rows are in the table \"T\" is not known"))
            << err.toStdString();
        EXPECT_FALSE(err.contains("none of")) << err.toStdString();
        EXPECT_EQ(rowsInTable(), c.rowsInTable);
    }
}

// A stop that comes as the stand-in says that its load is committed finds
// the end of loading reported: the stand-in reports before it prints.
TEST_F(RunOutcome, AStopAtTheCommittedLineFindsTheLoadEnded) {
    const QString body = QStringLiteral(
                             "fifo=\"$0.fifo\"; rm -f \"$fifo\"; mkfifo \"$fifo\"\n"
                             "exec 3<&0\n"
                             "\"%1\" \"$@\" <&3 >\"$fifo\" & sim=$!\n"
                             "while IFS= read -r line; do\n"
                             "  case $line in *'The load is committed'*) kill -KILL $sim; kill "
                             "-INT $PPID; break;; esac\n"
                             "done <\"$fifo\"\n"
                             "exec sleep 30")
                             .arg(binary("fastload-sim"));
    const QString file = actionWithFastLoad(shellFastLoad("stopping-fastload", body));
    Background console;
    startConsole(console, file);
    ASSERT_TRUE(console.process.waitForFinished(30000));
    const QString err = console.err();
    EXPECT_EQ(rowsInTable(), "3");
    EXPECT_EQ(console.process.exitCode(), 130) << err.toStdString();
    EXPECT_TRUE(err.contains("3 rows are in the table \"T\"") || err.contains("Records Loaded=3"))
        << err.toStdString();
    EXPECT_FALSE(err.contains("none of")) << err.toStdString();
    EXPECT_FALSE(err.contains("not known")) << err.toStdString();
}

// ---- The stand-in's dry run and pass-through runs -----------------------------

TEST_F(RunOutcome, ADiscardedLoadSaysNoRowIsLoaded) {
    const QString file = action("flOptions='--db " + ws.db().toUtf8() + " --discard'");
    const Result r =
        run(binary("brevanto-console"), {"run", "--action", file, "--input", ws.path("in.csv")});
    const std::string err = r.err.toStdString();
    EXPECT_EQ(r.exitCode, 3) << err;
    EXPECT_TRUE(r.err.contains("Records Loaded=0")) << err;
    EXPECT_TRUE(r.err.contains("info: 0 rows loaded into the table \"T\"")) << err;
    EXPECT_TRUE(r.err.contains("3 rows read and discarded by FastLoad (--discard in flOptions)"))
        << err;
    EXPECT_FALSE(r.err.contains("duplicates")) << err;
    EXPECT_EQ(rowsInTable(), "2");
}

TEST_F(RunOutcome, PassThroughWithSkippedBadRowsEndsWithThree) {
    writeFile(ws.path("in.csv"), "ID:int,NAME\n1,a\nnot a number,b\n3,c\n");
    const Result r = run(binary("brevanto-console"),
                         {"run", "--action", action(""), "--input", ws.path("in.csv"),
                          "--pass-through-only", "--max-bad-rows", "1"});
    const std::string err = r.err.toStdString();
    EXPECT_EQ(r.exitCode, 3) << err;
    EXPECT_TRUE(lastLine(r.err).startsWith(
        "warning: 1 row of the input not passed through: 1 row of the CSV input skipped as bad"))
        << err;
    EXPECT_EQ(rowsInTable(), "2");

    writeFile(ws.path("in.csv"), threeRows);
    const Result clean =
        run(binary("brevanto-console"),
            {"run", "--action", action(""), "--input", ws.path("in.csv"), "--pass-through-only"});
    EXPECT_EQ(clean.exitCode, 0) << clean.err.toStdString();
}

// ---- A stop during the set-up ---------------------------------------------------

// True once the process catches SIGINT (its mask in /proc/<pid>/status).
bool catchesInterrupt(qint64 pid) {
    const QList<QByteArray> lines =
        readFile(QStringLiteral("/proc/%1/status").arg(pid)).split('\n');
    for (const QByteArray& line : lines)
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) & (1u << (SIGINT - 1))) != 0;
    return false;
}

TEST_F(RunOutcome, AStopWhileTheHeaderIsAwaitedEndsWithTheSignalsStatus) {
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer holds a signal back until the thread it landed on
    // next enters a call it intercepts; a console blocked in stdio's own read
    // of standard input never does, so the stop would wait for input here
    // and nowhere else.
    GTEST_SKIP() << "signals wait for an intercepted call under the thread sanitizer";
#endif
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        QProcess console;
        console.setStandardErrorFile(ws.path("console.err"));
        // Standard input stays open and empty: the console waits for a header.
        console.start(binary("brevanto-console"), {"run", "--action", action(""), "--input", "-",
                                                   "--output", ws.path("out.csv")});
        ASSERT_TRUE(console.waitForStarted(10000));
        ASSERT_TRUE(waitUntil([&] { return catchesInterrupt(console.processId()); }, 10000));
        ASSERT_EQ(::kill(static_cast<pid_t>(console.processId()), signal), 0);
        ASSERT_TRUE(console.waitForFinished(10000));
        const QByteArray err = readFile(ws.path("console.err"));
        EXPECT_EQ(console.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(console.exitCode(), signal == SIGINT ? 130 : 143) << err.toStdString();
        EXPECT_TRUE(err.contains(" before the run started: nothing of it is loaded"))
            << err.toStdString();
        EXPECT_FALSE(QFile::exists(ws.path("out.csv")));
        EXPECT_EQ(rowsInTable(), "2");
    }
}

}  // namespace
