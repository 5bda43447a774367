#include <QFileInfo>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "console/action_factory.h"
#include "console/action_facts.h"
#include "console/attribute_check.h"
#include "console/console_commands.h"
#include "console/console_log.h"
#include "console/csv/csv_row_reader.h"
#include "console/csv/csv_row_sink.h"
#include "console/csv/csv_row_source.h"
#include "console/csv/rejects_file.h"
#include "console/password_check.h"
#include "console/plugin_loader.h"
#include "console/progress_display.h"
#include "console/run_end_steps.h"
#include "console/run_summary.h"
#include "console/sent_row_counter.h"
#include "contract/writer_errors.h"
#include "host/input_waits.h"
#include "host/main_ui.h"
#include "platform/files.h"
#include "platform/stop_signals.h"

namespace {

RunEndHook& runEndHook() {
    static RunEndHook hook;
    return hook;
}

// The host's refusal of a load under --no-db-writes, which the writer logs
// as its error.
constexpr char noDbWritesRefusal[] = "Database writes are disabled for this run (--no-db-writes)";

int failWith(const QString& why) {
    MainUI::addLog(MainUI::levelError, why);
    return exitUsageOrInput;
}

bool isFile(const QString& path) { return !path.isEmpty() && path != QLatin1String("-"); }

// One pipeline, as the host runs it: the CSV input, the action and its output
// pin; open, the run function until it answers true, close.
class RunPipeline {
public:
    explicit RunPipeline(const ConsoleOptions& options)
        : options(options),
          reader(options.dialect),
          progress(!options.quiet && platform::standardErrorIsTerminal()),
          log(options.quiet, progress) {}

    // 0 when the run can start, otherwise the exit status.
    int setUp();
    void loop();
    int tearDown();

private:
    void setRunParameters();
    bool createTheAction(QString* error);
    void connectPins();
    int openOutputs();
    void watchStopSignals();
    bool handOver();
    void reportInputOrOutputFailure();
    void closeAction();
    void closeOutputs();
    RunOutcome outcome() const;
    void printClosingLines(const std::vector<ClosingLine>& lines, const QString& hint) const;
    void warnOfInputLosses() const;
    void reach(RunEndStep step) const;

    const ConsoleOptions& options;
    XMLNode element;
    ActionFacts facts;
    CsvRowReader reader;
    std::unique_ptr<CsvRowSource> source;  // made once the reader knows its columns
    PluginLoader loader;
    GlobalParameters gp;
    std::unique_ptr<ActionItem> action;
    CsvRowSink sink;
    RejectsFile rejects;
    bool hasOutput = false;
    ProgressDisplay progress;
    // Only while the progress line is drawn, and only when rows are loaded.
    SentRowCounter sentRows;
    bool countsSentRows = false;
    ConsoleLog log;

    // abort comes from the watcher's thread; it must not overlap close.
    mutable std::mutex closeGate;
    bool closing = false;
    // The action has closed: the load's outcome is what it is, and a stop
    // from then on changes nothing of it.
    bool settled = false;
    int stopStatus = 0;  // of a stop that came before the outcome was settled
    // Kept until the last closing line is out: without it a stop would end
    // the process with the signal's status and no word of what it did.
    platform::StopSignalWatcher watcher;
    // Stops whose handler has run to its end (a test's wait).
    std::atomic<int> stopsTakenIn{0};

    bool inputFailed = false;
    bool outputFailed = false;

    QString failureHint() const;
    QString unnamedColumnHint() const;
    QString separatorHint() const;
};

QString renameHint(bool specialCharacter) {
    QString hint = QStringLiteral(
        "rename the column in the CSV header: reserved words and "
        "names that begin like a number are refused even when "
        "quoted");
    if (specialCharacter)
        hint += QStringLiteral(
            "; checkColumnNames='0' in the action lets other characters "
            "through");
    return hint;
}

QString fastLoadNotStartedHint() {
    return QStringLiteral("the error above says what to change; FastLoad did not start");
}

// What helps with a failure whose cause is not in FastLoad's output; empty
// for those whose cause is.
QString RunPipeline::failureHint() const {
    // First: a rejects file that cannot be written also stops the input.
    if (outputFailed)
        return QStringLiteral(
            "the error above names the file that could not be written; the "
            "input is untouched");
    if (inputFailed) {
        if (source->badRowLimitExceeded())
            return options.rejectsPath.isEmpty()
                       ? QStringLiteral(
                             "--rejects FILE lists each bad row with its line and "
                             "reason; fix them, or raise --max-bad-rows")
                       : QStringLiteral(
                             "%1 lists each bad row with its line and reason; fix "
                             "them, or raise --max-bad-rows")
                             .arg(options.rejectsPath);
        if (!reader.faultHint().isEmpty()) return reader.faultHint();
        return QStringLiteral("the error above names the input's line to look at");
    }
    const QString first = log.firstError();
    switch (contract::writerFailureOf(first.toStdString())) {
        case contract::WriterFailure::charWidthNotPositive:
            return QStringLiteral(
                "give the column a positive len in its Def in the action's "
                "Definitions, or maxStringLength a positive value");
        case contract::WriterFailure::recordTooLong:
            return QStringLiteral(
                "load fewer columns or narrower ones: a smaller len in their Def, "
                "or a smaller maxStringLength");
        case contract::WriterFailure::columnWithoutName:
            if (const QString hint = unnamedColumnHint(); !hint.isEmpty()) return hint;
            return renameHint(false);
        case contract::WriterFailure::columnNameCharacter:
            if (const QString hint = separatorHint(); !hint.isEmpty()) return hint;
            return renameHint(true);
        case contract::WriterFailure::columnNameRefused:
            return renameHint(false);
        case contract::WriterFailure::companionMissing:
            return QStringLiteral(
                "the companion library belongs beside the program that runs the plug-in, "
                "at the path the error names: install it there again");
        case contract::WriterFailure::cannotRunFastLoad:
            return QStringLiteral(
                "fastLoadPath in the action names the FastLoad program; give its "
                "full path");
        case contract::WriterFailure::refusedBeforeFastLoad:
            return fastLoadNotStartedHint();
        case contract::WriterFailure::none:
            break;
    }
    if (first.startsWith(QLatin1String(noDbWritesRefusal))) return fastLoadNotStartedHint();
    return QString();
}

// A column without a name: the header's (or --columns') place of it.
QString RunPipeline::unnamedColumnHint() const {
    const std::vector<CsvRowReader::Column>& columns = reader.columns();
    for (size_t j = 0; j < columns.size(); ++j) {
        if (!columns[j].name.isEmpty()) continue;
        // pandas writes its index so, a spreadsheet a column left blank.
        return QStringLiteral(
                   "column %1 of %2 has no name%3: name it there, or give every "
                   "column's name and type with --columns LIST")
            .arg(j + 1)
            .arg(options.dialect.columns.isEmpty() ? QStringLiteral("the header")
                                                   : QStringLiteral("--columns"),
                 options.dialect.columns.isEmpty() ? QStringLiteral(" (line %1 of %2)")
                                                         .arg(1 + options.dialect.skipLines)
                                                         .arg(options.inputPath)
                                                   : QString());
    }
    return QString();
}

// A name that holds a separator: the header was split at another.
QString RunPipeline::separatorHint() const {
    for (const CsvRowReader::Column& column : reader.columns()) {
        for (const char c : {',', ';', '\t', '|'}) {
            if (c == options.dialect.separator || !column.name.contains(QLatin1Char(c))) continue;
            const auto named = [](char b) {
                return b == '\t' ? QStringLiteral("tab")
                                 : QStringLiteral("'%1'").arg(QLatin1Char(b));
            };
            return QStringLiteral(
                       "the separator is probably wrong: the header's column \"%1\" "
                       "holds %2, and the fields are read as separated by %3; give "
                       "--delimiter %2 if %2 separates them")
                .arg(column.name.left(40), named(c), named(options.dialect.separator));
        }
    }
    return QString();
}

int RunPipeline::setUp() {
    // First of all: a stop while the action is read, the input opened (or its
    // header awaited on standard input) or the plug-in loaded must end the
    // run with the signal's status, not with the platform's default.
    watchStopSignals();
    QString error;
    element = readActionElement(options.actionPath, &error);
    if (element.isEmpty()) return failWith(error);
    facts = readActionFacts(element);
    // A misspelt setting silently takes its default: a misspelt Definitions
    // makes every column as wide as maxStringLength.
    for (const QString& warning : unknownSettingWarnings(element, QStringLiteral("run ignores it")))
        MainUI::addLog(MainUI::levelWarning, warning);

    if (!reader.open(options.inputPath, &error)) {
        failWith(error);
        if (!reader.faultHint().isEmpty())
            std::fprintf(stderr, "hint: %s\n", reader.faultHint().toUtf8().constData());
        return exitUsageOrInput;
    }
    reader.setNumericTextColumns(facts.numericTextColumns);
    source = std::make_unique<CsvRowSource>(reader);
    progress.setTotalBytes(reader.totalBytes());

    const QString pluginPath =
        options.pluginPath.isEmpty() ? PluginLoader::defaultPluginPath() : options.pluginPath;
    if (!loader.load(pluginPath, &error)) return failWith(error);

    setRunParameters();
    if (!createTheAction(&error)) return failWith(error);
    if (passwordIsUnreadable(element, *action, gp))
        MainUI::addLog(MainUI::levelWarning, unreadablePasswordWarning());

    if (const int status = openOutputs()) return status;

    connectPins();

    log.setRowLines([this](int64_t row) { return source->lineOfRow(row); }, options.inputPath);
    log.install();
    return 0;
}

void RunPipeline::setRunParameters() {
    gp.runState = GlobalParameters::runStateRunning;
    gp.passThroughOnly = options.passThroughOnly ? 1 : 0;
    gp.plainTextPasswords = options.plainTextPasswords ? 1 : 0;
    if (options.noDbWrites) {
        gp.allowDatabaseWrites = false;
        gp.refusalMessage = QLatin1String(noDbWritesRefusal);
    }
}

bool RunPipeline::createTheAction(QString* error) {
    std::lock_guard<std::mutex> lock(closeGate);
    action = createAction(loader.pluginInterface(), element, &gp, error);
    // A stop that came meanwhile is seen by the run loop.
    if (watcher.exitStatus() != 0) gp.runState = GlobalParameters::runStateStopping;
    return action != nullptr;
}

// The CSV rows into the action, and what it passes on into the output; the
// rows sent are counted on the way when the progress line shows them.
void RunPipeline::connectPins() {
    source->setBadRowPolicy(
        options.maxBadRows,
        [this](int64_t line, const QString& reason, const std::string& record, QString* failure) {
            if (!rejects.isOpen() || rejects.add(line, reason, record, failure)) return true;
            // The input stops with this error as its own; the file's close
            // must not say it again, and the hint is the output's.
            outputFailed = true;
            return false;
        });
    // Only reached when the action takes more rows than the loop read ahead.
    source->setFailureHandler([this] { gp.runState = GlobalParameters::runStateError; });
    action->connectInputPin(0, source.get());
    countsSentRows = progress.isEnabled() && !gp.passThroughOnly;
    if (countsSentRows) {
        sentRows = SentRowCounter(hasOutput ? &sink : nullptr);
        action->connectOutputPin(0, &sentRows);
    } else if (hasOutput) {
        action->connectOutputPin(0, &sink);
    }
}

// Opened last, so that a run that cannot start leaves existing files alone;
// each goes to a file of its own until the run ends, so that even then an
// earlier file stays whole until it is replaced whole.
int RunPipeline::openOutputs() {
    const std::string input = options.inputPath.toStdString();
    const struct {
        const QString& path;
        const char* role;
    } outputs[] = {{options.outputPath, "output"}, {options.rejectsPath, "rejects file"}};
    for (const auto& o : outputs) {
        // Any name of the same file: a hard link, a symbolic link, another spelling.
        if (isFile(o.path) && platform::sameFile(o.path.toStdString(), input))
            return failWith(
                o.path +
                QStringLiteral(": the %1 would overwrite the input").arg(QLatin1String(o.role)));
        // The action file too, which a slip of the tab key names as easily.
        if (isFile(o.path) &&
            platform::sameFile(o.path.toStdString(), options.actionPath.toStdString()))
            return failWith(o.path + QStringLiteral(": the %1 would overwrite the action file")
                                         .arg(QLatin1String(o.role)));
        // And the stand-in's database, which the load writes into meanwhile.
        if (isFile(o.path) && !facts.databasePath.isEmpty() &&
            platform::sameFile(o.path.toStdString(), facts.databasePath.toStdString()))
            return failWith(o.path + QStringLiteral(": the %1 would overwrite the database of "
                                                    "the FastLoad stand-in (--db in flOptions)")
                                         .arg(QLatin1String(o.role)));
    }
    // Two streams into one device (/dev/null) are fine; two files at one path are not.
    if (isFile(options.outputPath) && isFile(options.rejectsPath) &&
        !platform::isStreamTarget(options.rejectsPath.toStdString()) &&
        (options.outputPath == options.rejectsPath ||
         platform::sameFile(options.outputPath.toStdString(), options.rejectsPath.toStdString())))
        return failWith(options.rejectsPath +
                        QStringLiteral(": the rejects file would overwrite the output"));

    QString error;
    hasOutput = !options.outputPath.isEmpty();
    if (hasOutput) {
        if (!sink.open(options.outputPath, &error)) return failWith(error);
        // A header-only input still gives a file that names its columns.
        OneRow columns;
        reader.setUpRow(columns);
        const int n = columns.nCol;
        columns.setNumberOfColumns(n + 1);
        columns.setColName(n, facts.statusName);
        columns.setMetaType(n, MetaInfo(MetaInfo::Integer, -1));
        sink.setHeaderWithoutRows(columns);
    }
    if (!options.rejectsPath.isEmpty() && !rejects.open(options.rejectsPath, &error))
        return failWith(error);
    return 0;
}

void RunPipeline::watchStopSignals() {
    std::string watcherError;
    const bool watching = watcher.start(
        [this](int exitStatus) {
            std::unique_lock<std::mutex> lock(closeGate);
            if (settled) {
                lock.unlock();
                MainUI::addLog(MainUI::levelInfo,
                               (exitStatus == 130 ? QStringLiteral("Interrupted")
                                                  : QStringLiteral("Terminated")) +
                                   QStringLiteral(" as the run ends: nothing is left to stop; the "
                                                  "closing lines say what it did"));
                ++stopsTakenIn;
                return;
            }
            if (!action) {
                // Before the action exists nothing is loaded, opened or
                // started that needs undoing, and the worker may be blocked
                // on standard input: the process ends here.
                MainUI::addLog(
                    MainUI::levelWarning,
                    (exitStatus == 130 ? QStringLiteral("Interrupted")
                                       : QStringLiteral("Terminated")) +
                        QStringLiteral(" before the run started: nothing of it is loaded"));
                std::fflush(stderr);
                std::_Exit(exitStatus);
            }
            // Taken in with the same hold of the gate that found the run
            // unsettled, so that the outcome cannot miss it.
            stopStatus = exitStatus;
            lock.unlock();
            MainUI::addLog(MainUI::levelInfo, exitStatus == 130
                                                  ? QStringLiteral("Interrupted: stopping the run")
                                                  : QStringLiteral("Terminated: stopping the run"));
            lock.lock();
            gp.runState = GlobalParameters::runStateStopping;
            if (!closing) action->abort();
            ++stopsTakenIn;
        },
        &watcherError);
    if (!watching)
        MainUI::addLog(MainUI::levelWarning,
                       QStringLiteral("Ctrl-C will not stop the run cleanly: ") +
                           QString::fromStdString(watcherError));
}

// One call of the run function and the rows it emitted; false when the loop
// must end.
bool RunPipeline::handOver() {
    // A bad record must stop the run here: handed to the action as the end
    // of input, it would finish the load.
    if (!source->prefetch() && source->failed()) {
        inputFailed = true;
        return false;
    }
    const bool finished = action->callRunFunction();
    if (hasOutput) {
        sink.writePending();
        if (sink.failed()) {
            outputFailed = true;
            return false;
        }
    }
    if (countsSentRows) sentRows.settle();
    progress.update(source->rowsHandedOut(), reader.bytesRead(),
                    countsSentRows ? sentRows.sent() : -1);
    if (!finished) return true;
    // A row passed through also answers true: the host goes on while the
    // input has rows.
    if (!gp.passThroughOnly || gp.runState != GlobalParameters::runStateRunning) return false;
    if (!source->prefetch()) {
        inputFailed = source->failed();
        return false;
    }
    return true;
}

void RunPipeline::loop() {
    action->setRunFunction();
    if (action->open()) return;
    // An action that holds back what it made of the rows before (the
    // writer's records) hands it on before every read of the input, which
    // may wait for a row that has not come.
    if (auto* waits = dynamic_cast<InputWaitAware*>(action.get())) {
        reader.setBeforeRead([waits] { waits->inputWillWait(); });
        waits->hostTellsOfInputWaits();
    }
    while (gp.runState == GlobalParameters::runStateRunning && handOver()) {
    }
}

void RunPipeline::reportInputOrOutputFailure() {
    gp.runState = GlobalParameters::runStateError;
    // One entry per line, so that each line says it is an error.
    const QString why = inputFailed ? source->errorText() : sink.errorText();
    for (const QString& line : why.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        MainUI::addLog(MainUI::levelError, line);
    MainUI::addLog(MainUI::levelError, QStringLiteral("the run stops; nothing of it is loaded"));
}

// From here on a stop signal no longer aborts the action: it closes. Once
// it has, a stop leaves the outcome and the output as they are.
void RunPipeline::closeAction() {
    reader.setBeforeRead(nullptr);
    {
        std::lock_guard<std::mutex> lock(closeGate);
        closing = true;
    }
    action->close();
    std::lock_guard<std::mutex> lock(closeGate);
    settled = true;
}

// Also after a failed run, so that its statuses can be read.
void RunPipeline::closeOutputs() {
    QString error;
    if (hasOutput && !sink.close(&error) && !outputFailed) {
        outputFailed = true;
        MainUI::addLog(MainUI::levelError, error);
    }
    if (rejects.isOpen() && !rejects.close(&error) && !outputFailed) {
        outputFailed = true;
        MainUI::addLog(MainUI::levelError, error);
    }
    progress.finish();
}

RunOutcome RunPipeline::outcome() const {
    RunOutcome outcome;
    {
        std::lock_guard<std::mutex> lock(closeGate);
        outcome.stopSignalStatus = stopStatus;
    }
    outcome.inputFailed = inputFailed;
    outcome.outputFailed = outputFailed;
    outcome.actionFailed = action->errorFlag != 0;
    outcome.passThroughOnly = options.passThroughOnly;
    outcome.report = log.report();
    std::string sentence;
    if (contract::decodeTableLeft(outcome.report.tableEntry, facts.tableName.toStdString(),
                                  &outcome.tableLeft, &sentence))
        outcome.tableSentence = QString::fromStdString(sentence);
    outcome.badRowsSkipped = source->badRowsSkipped();
    outcome.rowsRead = source->rowsHandedOut();
    if (facts.writeAllColumns) {
        for (const CsvRowReader::Column& column : reader.columns())
            outcome.loadFields << column.name;
    } else {
        outcome.loadFields = facts.columns;
    }
    outcome.outputPath = options.outputPath;
    outcome.rejectsPath = options.rejectsPath;
    return outcome;
}

void RunPipeline::printClosingLines(const std::vector<ClosingLine>& lines,
                                    const QString& hint) const {
    for (const ClosingLine& line : lines) {
        switch (line.kind) {
            case ClosingLine::info:
                MainUI::addLog(MainUI::levelInfo, line.text);
                break;
            case ClosingLine::warning:
                MainUI::addLog(MainUI::levelWarning, line.text);
                break;
            case ClosingLine::error:
                MainUI::addLog(MainUI::levelError, line.text);
                break;
            case ClosingLine::hint:
                // The summary's hint points to FastLoad's output; a cause
                // found elsewhere has its own.
                std::fprintf(stderr, "hint: %s\n",
                             (hint.isEmpty() ? line.text : hint).toUtf8().constData());
                std::fflush(stderr);
                break;
        }
    }
}

// Once per run, what the input had that the load changes without a word.
void RunPipeline::warnOfInputLosses() const {
    const auto values = [](int64_t n) {
        return n == 1 ? QStringLiteral("1 text value") : QStringLiteral("%1 text values").arg(n);
    };
    if (const int64_t blanks = reader.valuesWithTrailingBlanks();
        blanks > 0 && !options.passThroughOnly)
        MainUI::addLog(
            MainUI::levelWarning,
            QStringLiteral("%1 of the input %2 in blanks, which the table does not "
                           "keep: FastLoad's CHAR fields are padded with blanks, and "
                           "trailing ones are trimmed")
                .arg(values(blanks), blanks == 1 ? QStringLiteral("ends") : QStringLiteral("end")));
    if (const int64_t c1 = reader.latin1ControlBytes(); c1 > 0)
        MainUI::addLog(
            MainUI::levelWarning,
            QStringLiteral("the input has %1 between 0x80 and 0x9F, control "
                           "characters in Latin-1: it is probably windows-1252 (the "
                           "euro sign, curly quotes, dashes); --encoding "
                           "windows-1252 reads them so")
                .arg(c1 == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(c1)));
}

void RunPipeline::reach(RunEndStep step) const {
    if (const RunEndHook& hook = runEndHook())
        hook(step, [this] { return stopsTakenIn.load() > 0; });
}

int RunPipeline::tearDown() {
    inputFailed = inputFailed || source->failed();
    if (inputFailed || outputFailed) reportInputOrOutputFailure();
    warnOfInputLosses();
    reach(RunEndStep::closingTheAction);
    closeAction();
    reach(RunEndStep::actionClosed);
    closeOutputs();
    reach(RunEndStep::outputsClosed);
    const RunOutcome run = outcome();
    const QString hint = failureHint();
    action.reset();
    loader.close();
    reach(RunEndStep::actionReleased);

    std::vector<ClosingLine> lines;
    const int status = summarizeRun(run, facts, &lines);
    printClosingLines(lines, hint);
    reach(RunEndStep::closingLinesShown);
    watcher.close();
    return status;
}

}  // namespace

void setRunEndHook(RunEndHook hook) { runEndHook() = std::move(hook); }

int runRunCommand(const ConsoleOptions& options) {
    RunPipeline pipeline(options);
    if (const int status = pipeline.setUp()) return status;
    pipeline.loop();
    return pipeline.tearDown();
}
