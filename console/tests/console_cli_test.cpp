// brevanto-console as a user runs it, with stand-in plug-ins built beside the
// tests: command line, save, plug-in refusal, run pipelines, exit statuses
// and stopping by signal.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The defaults stand when the process never starts: -1 matches none of the statuses the tests
// expect, so such a run fails its test instead of passing by chance.
struct Result {
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;
};

// Gives each test its own temporary folder, removed with the fixture, and runs the real console
// binary as a child process. Tests judge a run by its exit status, its two output streams and the
// files it leaves.
class ConsoleCli : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    // Returns the full path for use as an argument. The file is closed when the function returns,
    // so the bytes are on disk before a console is started on them.
    QString write(const char* name, const QByteArray& bytes) const {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    // The placeholder keeps a file that is missing apart from one that is empty, and shows up
    // readably in a failed comparison.
    QByteArray read(const char* name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
    }

    void prepare(QProcess& process, const QStringList& arguments) const {
        // The settings store of the run goes to the temporary folder, never
        // to the user's own.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Replaces one variable in a copy of the environment, because setProcessEnvironment hands
        // the child exactly this set: what it otherwise inherits, such as PATH, has to be carried
        // along.
        environment.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        process.setProcessEnvironment(environment);
        process.setProgram(QStringLiteral(BREVANTO_CONSOLE_PATH));
        process.setArguments(arguments);
    }

    // Runs the console to its end and collects both streams. After 120 seconds it is killed, which
    // Qt reports as CrashExit, so a hang comes back as a result with `crashed` set instead of
    // blocking the suite.
    Result run(const QStringList& arguments) const {
        QProcess process;
        prepare(process, arguments);
        process.start();
        Result r;
        if (!process.waitForStarted(30000)) return r;
        // A child that reads standard input then meets its end at once instead of waiting for data
        // that never comes.
        process.closeWriteChannel();
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
        }
        r.exitCode = process.exitCode();
        r.crashed = process.exitStatus() == QProcess::CrashExit;
        r.out = process.readAllStandardOutput();
        r.err = process.readAllStandardError();
        return r;
    }

    QStringList runArguments(const QString& action, const QString& input,
                             const QStringList& more = {}) const {
        return QStringList{"run", "--plugin", fakePlugin, "--action", action, "--input", input} +
               more;
    }

    QTemporaryDir dir;
    const QString fakePlugin = QStringLiteral(FAKE_PLUGIN_PATH);
};

TEST_F(ConsoleCli, HelpAndUsageErrors) {
    const Result help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("Usage:")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("- reads standard input")) << help.out.toStdString();

    struct Case {
        QStringList arguments;
        const char* message;
    };
    // Usage errors share status 2, so the message is what tells the cases apart.
    for (const Case& c : {Case{{}, "no command"}, Case{{"frobnicate"}, "unknown command"},
                          Case{{"run", "--action", "a.xml"}, "needs --input"},
                          Case{{"save", "--action", "a.xml", "--bogus"}, "unknown argument"}}) {
        const Result r = run(c.arguments);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_TRUE(r.err.startsWith("error: ")) << r.err.toStdString();
        // Looks in the first line alone: the usage text printed after it could contain the same
        // words and hide a wrong message.
        EXPECT_TRUE(r.err.left(r.err.indexOf('\n')).contains(c.message)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("Usage:")) << r.err.toStdString();
    }
}

// The element is found inside a surrounding document and printed alone. The input has neither
// `version` nor `plain`, so seeing them proves that the text came from the action's own save and
// was not copied from the file; `plain` turns from 0 to 1 with --plain-text-passwords.
TEST_F(ConsoleCli, SaveWritesTheElementBack) {
    const QString action = write("action.xml",
                                 "<?xml version='1.0'?>\n<Pipeline><Other/>"
                                 "<TeradataWriter idx='4' label='a&amp;b'/></Pipeline>");
    Result r = run({"save", "--plugin", fakePlugin, "--action", action});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(),
              "<TeradataWriter idx='4' version='2.08' label='a&amp;b' plain='0'/>\n");
    r = run({"save", "--plugin", fakePlugin, "--action", action, "--plain-text-passwords"});
    EXPECT_EQ(r.out.toStdString(),
              "<TeradataWriter idx='4' version='2.08' label='a&amp;b' plain='1'/>\n");
}

TEST_F(ConsoleCli, SaveRefusesUnreadableActionFiles) {
    struct Case {
        const char* name;
        QByteArray content;  // empty: no file
        const char* message;
    };
    const Case cases[] = {
        {"missing.xml", QByteArray(), "cannot read the file"},
        {"broken.xml", "<TeradataWriter>\n  <Script>\n</TeradataWriter>", "line 3, column"},
        {"other.xml", "<Pipeline><Reader/></Pipeline>", "no TeradataWriter element"},
    };
    for (const Case& c : cases) {
        const QString file = c.content.isEmpty() ? path(c.name) : write(c.name, c.content);
        const Result r = run({"save", "--plugin", fakePlugin, "--action", file});
        EXPECT_EQ(r.exitCode, 2) << c.name;
        EXPECT_TRUE(r.out.isEmpty()) << c.name;
        // The message must begin with the file's path, so that the user sees which file is at
        // fault.
        EXPECT_TRUE(r.err.startsWith("error: " + file.toUtf8() + ": ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
}

TEST_F(ConsoleCli, PluginsThatCannotBeUsedAreRefused) {
    const QString action = write("action.xml", "<TeradataWriter/>");
    const QString input = write("in.csv", "A\nx\n");
    // Known content makes a run that truncates or replaces its output file visible, even when it
    // fails later.
    const QString output = write("out.csv", "keep");
    struct Case {
        QString plugin;
        const char* message;
    };
    // The last two cases share a message: a file that does not exist and one that exists but is no
    // library both fail at loading. The first two get their own refusals.
    const Case cases[] = {
        {QStringLiteral(FOREIGN_PLUGIN_PATH), "refusing the plug-in '" FOREIGN_PLUGIN_PATH "'"},
        {QStringLiteral(PLAIN_OBJECT_PLUGIN_PATH), "does not offer BrevantoPluginInterface/1.0"},
        {path("absent.so"), "cannot load the plug-in"},
        {write("not-a-library.so", "hello"), "cannot load the plug-in"},
    };
    for (const Case& c : cases) {
        // Both commands load the plug-in, so both must refuse it in the same way. Only the run
        // names an output file, so the last check matters for that one.
        for (const QStringList& arguments :
             {QStringList{"save", "--plugin", c.plugin, "--action", action},
              QStringList{"run", "--plugin", c.plugin, "--action", action, "--input", input,
                          "--output", output}}) {
            const Result r = run(arguments);
            EXPECT_EQ(r.exitCode, 2) << c.message;
            EXPECT_TRUE(r.out.isEmpty());
            EXPECT_TRUE(r.err.startsWith("error: ")) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(c.plugin.toUtf8())) << r.err.toStdString();
            EXPECT_FALSE(r.err.contains("fake: open")) << "a refused plug-in must not run";
            EXPECT_EQ(read("out.csv"), QByteArray("keep"))
                << "a run that cannot start leaves the output alone";
        }
    }
}

TEST_F(ConsoleCli, TheOutputMayNotOverwriteTheInput) {
    const QString action = write("action.xml", "<TeradataWriter/>");
    const QString input = write("in.csv", "A\nx\n");
    // The extra "/./" spells the input's path differently, so comparing the two arguments as plain
    // strings would not find that they are the same file.
    const Result r = run(runArguments(action, input, {"--output", dir.path() + "/./in.csv"}));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("the output would overwrite the input")) << r.err.toStdString();
    EXPECT_EQ(read("in.csv"), QByteArray("A\nx\n"));
}

TEST_F(ConsoleCli, RunPassesRowsThroughTheActionToTheOutput) {
    const QString action = write("action.xml", "<TeradataWriter/>");
    // Row 2 has an empty number and a quoted empty name, row 4 a bare empty name. The output must
    // keep that difference, and the quotes around the comma in row 3.
    const QString input =
        write("in.csv", "ID:int,P:float,NAME\n1,1.5,a\n2,,\"\"\n3,-0.25,\"x,y\"\n4,2,\n");
    const Result r = run(runArguments(action, input, {"--output", path("out.csv")}));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Each row's status is the one the action set after emitting it.
    EXPECT_EQ(read("out.csv").toStdString(),
              "ID:int,P:float,NAME,STATUS:int\n1,1.5,a,1\n2,,\"\",2\n3,-0.25,\"x,y\",0\n4,2,,1\n");
    EXPECT_TRUE(r.err.contains("info: fake: open\n"));
    // The run holds the action's password in the clear: no crash may dump
    // the console's memory (asked from inside the running console).
    EXPECT_TRUE(r.err.contains("info: fake: dumpable=0\n")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("info: fake: end of input after 4 rows\n"));
    EXPECT_TRUE(r.err.contains("info: fake: close runState=2 rows=4\n")) << r.err.toStdString();

    // With "-" the rows share standard output with nothing else: log entries go to standard error,
    // so the text starts with the header.
    const Result toStdout = run(runArguments(action, input, {"--output", "-"}));
    EXPECT_EQ(toStdout.exitCode, 0);
    EXPECT_TRUE(toStdout.out.startsWith("ID:int,P:float,NAME,STATUS:int\n1,1.5,a,1\n"))
        << toStdout.out.toStdString();

    const Result noOutput = run(runArguments(action, input));
    EXPECT_EQ(noOutput.exitCode, 0);
    EXPECT_TRUE(noOutput.out.isEmpty());
}

// Three rows get statuses 1, 2 and 0, and the run ends after the third. A run without
// --pass-through-only also tells the action of the end of input, as the test above expects.
TEST_F(ConsoleCli, PassThroughGoesOnWhileTheInputHasRows) {
    const QString action = write("action.xml", "<TeradataWriter/>");
    const QString input = write("in.csv", "A\nx\ny\nz\n");
    const Result r = run(runArguments(action, input, {"--pass-through-only", "--output", "-"}));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(), "A,STATUS:int\nx,1\ny,2\nz,0\n");
    EXPECT_FALSE(r.err.contains("end of input"))
        << "every call answered true; none was made past the input";
    EXPECT_TRUE(r.err.contains("close runState=2 rows=3")) << r.err.toStdString();
}

// A refused write counts as a run error, status 1, and not as bad usage, status 2. The action is
// still closed, with no row counted.
TEST_F(ConsoleCli, RefusedDatabaseWritesEndTheRunWithAnError) {
    const QString action = write("action.xml", "<TeradataWriter/>");
    const QString input = write("in.csv", "A\nx\n");
    const Result r = run(runArguments(action, input, {"--no-db-writes"}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(
        r.err.contains("error: Database writes are disabled for this run (--no-db-writes)\n"))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("close runState=5 rows=0")) << r.err.toStdString();
}

// The failure comes at the second of three rows, so the action fails in the middle of a run that
// had begun well.
TEST_F(ConsoleCli, AnActionErrorGivesExitStatusOne) {
    const QString action = write("action.xml", "<TeradataWriter failAt='2'/>");
    const QString input = write("in.csv", "A\nx\ny\nz\n");
    const Result r = run(runArguments(action, input));
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("error: fake: failing\n"));
}

// Errors found at different depths of the input all give status 2, but differ in how far the run
// gets: a bad value after a good row, an open quote in the first record, a broken header, and no
// file at all.
TEST_F(ConsoleCli, BadInputStopsTheRunAsFailedBeforeTheActionSeesAnEnd) {
    const QString action = write("action.xml", "<TeradataWriter/>");
    const QString input = write("in.csv", "A,N:int\nx,1\ny,-5\nz,3\n");
    const Result r = run(runArguments(action, input, {"--output", path("out.csv")}));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(
        r.err.contains(("error: " + input + ": line 3, column 2 (\"N:int\"): \"-5\"").toUtf8()))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("nothing of it is loaded"));
    EXPECT_FALSE(r.err.contains("end of input")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("close runState=5 rows=1")) << r.err.toStdString();
    // The row before the bad one had already gone through the action and stays in the output; the
    // bad row and the one after it do not appear.
    EXPECT_EQ(read("out.csv").toStdString(), "A,N:int,STATUS:int\nx,1,1\n");

    // The header is good here, so the action is made and must be closed, though no row reaches it.
    const QString unclosed = write("unclosed.csv", "A\n\"open\n");
    const Result record = run(runArguments(action, unclosed));
    EXPECT_EQ(record.exitCode, 2);
    EXPECT_TRUE(record.err.contains("line 2: a quoted field is not closed"))
        << record.err.toStdString();
    EXPECT_TRUE(record.err.contains("close runState=5 rows=0")) << record.err.toStdString();

    // A broken header stops the console before it makes the action.
    const QString broken = write("broken.csv", "\"A\"x\n1\n");
    const Result header = run(runArguments(action, broken));
    EXPECT_EQ(header.exitCode, 2);
    EXPECT_TRUE(header.err.contains("broken.csv: line 1: broken quoting"))
        << header.err.toStdString();
    EXPECT_FALSE(header.err.contains("fake: open")) << header.err.toStdString();

    const Result missing = run(runArguments(action, path("absent.csv")));
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains("absent.csv: cannot open")) << missing.err.toStdString();
}

TEST_F(ConsoleCli, StopSignalsAbortFromAnotherThreadAndCloseTheRun) {
    const QString action = write("action.xml", "<TeradataWriter blockAt='2'/>");
    const QString input = write("in.csv", "A\nx\ny\nz\n");
    struct Case {
        const char* signal;
        int exitCode;
    };
    // The statuses follow the shell's custom of 128 plus the signal number: 143 for TERM (15) and
    // 130 for INT (2).
    for (const Case& c : {Case{"TERM", 143}, Case{"INT", 130}}) {
        QProcess process;
        prepare(process, runArguments(action, input));
        process.setReadChannel(QProcess::StandardError);  // waitForReadyRead watches this channel
        process.start();
        ASSERT_TRUE(process.waitForStarted(30000));
        QByteArray err;
        const QDeadlineTimer deadline(120000);
        // Collects the text across reads, since the marker may arrive in pieces. The loop also
        // ends when the console exits or the deadline passes, and the check after it then shows
        // what was logged.
        while (!err.contains("waiting for abort") && !deadline.hasExpired() &&
               process.state() == QProcess::Running) {
            process.waitForReadyRead(1000);
            err += process.readAllStandardError();
        }
        ASSERT_TRUE(err.contains("waiting for abort")) << err.toStdString();
        ASSERT_EQ(QProcess::execute("kill", {QStringLiteral("-%1").arg(c.signal),
                                             QString::number(process.processId())}),
                  0);
        // When an ASSERT leaves the test early, the QProcess destructor kills the child, so no
        // blocked console stays behind.
        ASSERT_TRUE(process.waitForFinished(120000));
        err += process.readAllStandardError();
        // A console killed by the signal itself would show CrashExit; NormalExit proves that it
        // handled the signal and returned its own status.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << c.signal;
        EXPECT_EQ(process.exitCode(), c.exitCode) << c.signal;
        EXPECT_TRUE(err.contains("info: fake: abort\n")) << err.toStdString();
        EXPECT_TRUE(err.contains("close runState=3 rows=2")) << err.toStdString();
        // A stopped run must not look finished: the action is not told that the input ended,
        // because row 3 was still to come.
        EXPECT_FALSE(err.contains("end of input")) << err.toStdString();
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Created before the tests and alive until they end, so that the Qt process classes have an
    // application object throughout.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
