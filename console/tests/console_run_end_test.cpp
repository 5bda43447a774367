// A stop signal at each step of a run's end: the run still says what it did
// (its closing lines), puts --output in place and ends with the status that
// fits. Each case runs in a process of its own (a death test), since a signal
// the run no longer handles would end the whole program; the run's own end
// steps say when to send it, so no case guesses at times.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <thread>

#include "console/console_commands.h"
#include "console/console_options.h"
#include "console/run_end_steps.h"

namespace {

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

// Runs the console's run command in this process, with `signal` sent to the
// process at `step`; ends the process with the run's status, or with 99
// when --output is not in place (or a hidden file of it is left).
[[noreturn]] void runAndStopAt(const QString& dir, RunEndStep step, int signal) {
    setRunEndHook([step, signal](RunEndStep reached, const std::function<bool()>& stopTakenIn) {
        if (reached != step) return;
        ::kill(::getpid(), signal);
        // The handler runs on the watcher's thread; the run goes on once it
        // has, as it would with a signal that came a moment earlier.
        while (!stopTakenIn()) std::this_thread::yield();
    });
    ConsoleOptions options;
    QString error;
    if (!parseConsoleOptions(
            {"run", "--plugin", QStringLiteral(FAKE_PLUGIN_PATH), "--action", dir + "/action.xml",
             "--input", dir + "/in.csv", "--output", dir + "/out.csv"},
            &options, &error)) {
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        std::_Exit(98);
    }
    const int status = runRunCommand(options);
    std::fflush(stderr);
    const bool inPlace = contents(dir + "/out.csv") == "A,STATUS:int\nx,1\ny,2\nz,0\n" &&
                         QDir(dir).entryList(QDir::Files | QDir::Hidden).size() == 3;
    std::_Exit(inPlace ? status : 99);
}

struct StopCase {
    const char* name;
    RunEndStep step;
    // A stop before the action has closed is the run's stop; after that the
    // load's outcome is settled, and the run ends as it would have.
    bool stopsTheRun;
};

const StopCase stopCases[] = {
    {"as the action is about to close", RunEndStep::closingTheAction, true},
    {"once the action has closed", RunEndStep::actionClosed, false},
    {"once the output is in place", RunEndStep::outputsClosed, false},
    {"once the plug-in is let go", RunEndStep::actionReleased, false},
    {"after the last closing line", RunEndStep::closingLinesShown, false},
};

TEST(ConsoleRunEnd, AStopAtEachStepKeepsTheClosingLinesAndTheOutput) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        QFile action(dir.filePath("action.xml"));
        ASSERT_TRUE(action.open(QIODevice::WriteOnly));
        action.write("<TeradataWriter tableName='T' loaded='1'/>");
        QFile input(dir.filePath("in.csv"));
        ASSERT_TRUE(input.open(QIODevice::WriteOnly));
        input.write("A\nx\ny\nz\n");
    }
    const struct {
        int signal;
        int status;
        const char* word;
    } stopSignals[] = {{SIGINT, 130, "Interrupted"}, {SIGTERM, 143, "Terminated"}};
    for (const auto& s : stopSignals) {
        for (const StopCase& c : stopCases) {
            SCOPED_TRACE(std::string(c.name) + ", " + s.word);
            QFile::remove(dir.filePath("out.csv"));
            const std::string closingLine =
                c.stopsTheRun ? "FastLoad had ended its loading: 3 rows of this run are in "
                                "the table \"T\""
                              : "info: 3 rows loaded into the table \"T\"";
            EXPECT_EXIT(runAndStopAt(dir.path(), c.step, s.signal),
                        ::testing::ExitedWithCode(c.stopsTheRun ? s.status : 0),
                        // The stop is told, before or after the closing line.
                        "(" + std::string(s.word) + ".*" + closingLine + "|" + closingLine + ".*" +
                            s.word + ")");
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
