// brevanto-console: runs a TeradataWriter plug-in outside the desktop host.
#include <QCoreApplication>
#include <cstdio>
#include <string>

#include "console/console_commands.h"
#include "platform/crash_dumps.h"
#include "platform/program_start.h"

int main(int argc, char** argv) {
    // The action's password is in this process's memory in the clear once
    // the writer reads it (and the settings store's copy, as UTF-16): no
    // crash may write it to a core file or a crash dump.
    std::string dumpError;
    if (!platform::keepMemoryOutOfCrashDumps(&dumpError))
        std::fprintf(stderr, "warning: a crash of this run could write its memory to disk: %s\n",
                     dumpError.c_str());
    // The saved element and the output rows are the same bytes everywhere.
    platform::useBinaryStandardStreams();
    // `--output - | head -1`: an error that says so, not a silent death.
    platform::reportClosedPipesAsWriteErrors();
    QCoreApplication application(argc, argv);
    // The per-user settings store of the desktop host, which the writer reads.
    QCoreApplication::setOrganizationName(QStringLiteral("Kelm"));
    QCoreApplication::setApplicationName(QStringLiteral("Brevanto"));

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    ConsoleOptions options;
    QString error;
    if (!parseConsoleOptions(arguments, &options, &error)) {
        // UTF-8 as every other line, whatever the code page: an option
        // misspelt with an accent is shown as typed.
        std::fprintf(stderr, "error: %s\n%s", error.toUtf8().constData(),
                     consoleUsageHint().toUtf8().constData());
        return exitUsageOrInput;
    }
    switch (options.command) {
        case ConsoleOptions::Command::help:
            std::fputs(consoleUsage().toUtf8().constData(), stdout);
            return exitSuccess;
        case ConsoleOptions::Command::version:
            std::printf("%s\n", consoleVersion().toUtf8().constData());
            return exitSuccess;
        case ConsoleOptions::Command::save:
            return runSaveCommand(options);
        case ConsoleOptions::Command::run:
            return runRunCommand(options);
        case ConsoleOptions::Command::none:
            break;
    }
    return exitUsageOrInput;
}
