#include <QFileInfo>
#include <mutex>

#include "host/console/action_factory.h"
#include "host/console/console_commands.h"
#include "platform/stop_signals.h"
#include "host/console/csv_row_reader.h"
#include "host/console/csv_row_sink.h"
#include "host/console/csv_row_source.h"
#include "host/console/plugin_loader.h"
#include "host/console/progress_display.h"
#include "host/main_ui.h"

namespace {

// Any value but 2 asks the action to stop; 5 is kept for runs that failed.
constexpr int32_t runStateStopping = 3;

int failWith(const QString& why) {
    MainUI::addLog(MainUI::levelError, why);
    return exitUsageOrInput;
}

}  // namespace

// One pipeline, as the host runs it: the CSV input, the action and its output
// pin; open, the run function until it answers true, close.
int runRunCommand(const ConsoleOptions& options) {
    QString error;
    const XMLNode element = readActionElement(options.actionPath, &error);
    if (element.isEmpty()) return failWith(error);

    CsvRowReader reader;
    if (!reader.open(options.inputPath, &error)) return failWith(error);

    PluginLoader loader;
    const QString pluginPath =
        options.pluginPath.isEmpty() ? PluginLoader::defaultPluginPath() : options.pluginPath;
    if (!loader.load(pluginPath, &error)) return failWith(error);

    GlobalParameters gp;
    gp.runState = GlobalParameters::runStateRunning;
    gp.passThroughOnly = options.passThroughOnly ? 1 : 0;
    gp.plainTextPasswords = options.plainTextPasswords ? 1 : 0;
    if (options.noDbWrites) {
        gp.allowDatabaseWrites = false;
        gp.refusalMessage =
            QStringLiteral("Database writes are disabled for this run (--no-db-writes)");
    }
    std::unique_ptr<ActionItem> action =
        createAction(loader.pluginInterface(), element, &gp, &error);
    if (!action) return failWith(error);

    // Opened last, so that a run that cannot start leaves an existing file alone.
    const bool hasOutput = !options.outputPath.isEmpty();
    if (hasOutput && options.outputPath != QLatin1String("-") &&
        QFileInfo::exists(options.outputPath) &&
        QFileInfo(options.outputPath).canonicalFilePath() ==
            QFileInfo(options.inputPath).canonicalFilePath())
        return failWith(options.outputPath +
                        QStringLiteral(": the output would overwrite the input"));
    CsvRowSink sink;
    if (hasOutput && !sink.open(options.outputPath, &error)) return failWith(error);

    CsvRowSource source(reader);
    // Only reached when the action takes more rows than the loop read ahead.
    source.setFailureHandler([&gp] { gp.runState = GlobalParameters::runStateError; });
    action->connectInputPin(0, &source);
    if (hasOutput) action->connectOutputPin(0, &sink);

    ProgressDisplay progress(platform::standardErrorIsTerminal());
    progress.install();

    // abort comes from the watcher's thread; it must not overlap close.
    std::mutex closeGate;
    bool closing = false;
    ActionItem* running = action.get();
    platform::StopSignalWatcher watcher;
    std::string watcherError;
    const bool watching = watcher.start(
        [&](int exitStatus) {
            MainUI::addLog(MainUI::levelInfo, exitStatus == 130
                                                  ? QStringLiteral("Interrupted: stopping the run")
                                                  : QStringLiteral("Terminated: stopping the run"));
            std::lock_guard<std::mutex> lock(closeGate);
            gp.runState = runStateStopping;
            if (!closing) running->abort();
        },
        &watcherError);
    if (!watching)
        MainUI::addLog(MainUI::levelWarning,
                       QStringLiteral("Ctrl-C will not stop the run cleanly: ") +
                           QString::fromStdString(watcherError));

    bool inputFailed = false;
    bool outputFailed = false;
    action->setRunFunction();
    if (!action->open()) {
        for (;;) {
            if (gp.runState != GlobalParameters::runStateRunning) break;
            // A bad record must stop the run here: handed to the action as the
            // end of input, it would finish the load.
            if (!source.prefetch() && source.failed()) {
                inputFailed = true;
                break;
            }
            const bool finished = action->callRunFunction();
            if (hasOutput) {
                sink.writePending();
                if (sink.failed()) {
                    outputFailed = true;
                    break;
                }
            }
            progress.update(source.rowsHandedOut());
            if (!finished) continue;
            // A row passed through also answers true: the host goes on while
            // the input has rows.
            if (!gp.passThroughOnly || gp.runState != GlobalParameters::runStateRunning) break;
            if (!source.prefetch()) {
                inputFailed = source.failed();
                break;
            }
        }
    }
    inputFailed = inputFailed || source.failed();
    if (inputFailed || outputFailed) {
        gp.runState = GlobalParameters::runStateError;
        MainUI::addLog(MainUI::levelError,
                       (inputFailed ? source.errorText() : sink.errorText()) +
                           QStringLiteral("\nThe run stops; nothing of it is loaded."));
    }
    {
        std::lock_guard<std::mutex> lock(closeGate);
        closing = true;
    }
    action->close();
    watcher.close();
    if (hasOutput && !sink.close(&error) && !outputFailed) {
        outputFailed = true;
        MainUI::addLog(MainUI::levelError, error);
    }
    progress.finish(source.rowsHandedOut());
    const bool actionFailed = action->errorFlag != 0;
    action.reset();
    loader.close();

    if (watcher.exitStatus() != 0) return watcher.exitStatus();
    if (inputFailed || outputFailed) return exitUsageOrInput;
    return actionFailed ? exitRunError : exitSuccess;
}
