#include "host/console/console_log.h"

#include <QRegularExpression>

#include "host/console/progress_display.h"
#include "host/main_ui.h"
#include "report_format/load_report_format.h"

ConsoleLog::ConsoleLog(bool quiet, ProgressDisplay& progress) : quiet(quiet), progress(progress) {}

ConsoleLog::~ConsoleLog() {
    if (installed) MainUI::resetLogSink();
}

void ConsoleLog::install() {
    if (installed) return;
    installed = true;
    MainUI::setLogSink([this](int level, const QString& text) { entry(level, text); });
}

void ConsoleLog::entry(int level, const QString& text) {
    LoadReport found;
    if (parseLoadReport(text, &found)) {
        // The figures of the run are complete: the progress line ends here,
        // above the report, with the final counts.
        progress.finish();
        std::lock_guard<std::mutex> lock(mutex);
        seen = true;
        last = found;
    }
    int64_t rowsLoaded = 0;
    if (parseStoppedLoadEnd(text, &rowsLoaded)) {
        // No report follows a stopped run; this entry is its figure.
        std::lock_guard<std::mutex> lock(mutex);
        seen = true;
        last.longForm = true;
        last.recordsLoaded = rowsLoaded;
    }
    if (text.startsWith(QLatin1String(loadreport::tableStateStart))) {
        std::lock_guard<std::mutex> lock(mutex);
        tableWordText = text;
    }
    if (parseUnknownLoadEnd(text)) {
        std::lock_guard<std::mutex> lock(mutex);
        unknown = true;
    }
    if (level == MainUI::levelError) {
        std::lock_guard<std::mutex> lock(mutex);
        if (firstErrorText.isEmpty()) firstErrorText = text;
    }
    if (quiet && level == MainUI::levelInfo) return;
    progress.clearLine();
    if (level == MainUI::levelError && text.contains(QLatin1Char('\n'))) {
        // Each line of an error says that it is one.
        for (const QString& part : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            MainUI::writeToStderr(level, part);
        return;
    }
    MainUI::writeToStderr(level, level == MainUI::levelWarning ? withInputLine(text) : text);
}

// The writer counts the rows it was given; the user looks for a line of
// the file.
QString ConsoleLog::withInputLine(const QString& text) const {
    // Most warnings name no row: they need not compile the expression, which
    // costs a start-up of a third of a millisecond on the way to FastLoad.
    if (!lineOfRow || !text.contains(QLatin1String("on row "))) return text;
    static const QRegularExpression rowNumber(QStringLiteral("\\bon row (\\d+)"));
    const QRegularExpressionMatch m = rowNumber.match(text);
    if (!m.hasMatch()) return text;
    const int64_t atLine = lineOfRow(m.captured(1).toLongLong());
    if (atLine < 0) return text;
    QString shown = text;
    shown.insert(m.capturedEnd(1), QStringLiteral(" (line %1 of %2)").arg(atLine).arg(inputName));
    return shown;
}

void ConsoleLog::setRowLines(std::function<int64_t(int64_t)> lines, const QString& name) {
    lineOfRow = std::move(lines);
    inputName = name;
}

QString ConsoleLog::tableWord() const {
    std::lock_guard<std::mutex> lock(mutex);
    return tableWordText;
}

QString ConsoleLog::firstError() const {
    std::lock_guard<std::mutex> lock(mutex);
    return firstErrorText;
}

void ConsoleLog::line(int level, const QString& text) {
    if (quiet && level == MainUI::levelInfo) return;
    progress.clearLine();
    MainUI::writeToStderr(level, text);
}

bool ConsoleLog::reportSeen() const {
    std::lock_guard<std::mutex> lock(mutex);
    return seen;
}

bool ConsoleLog::loadOutcomeUnknown() const {
    std::lock_guard<std::mutex> lock(mutex);
    return unknown;
}

LoadReport ConsoleLog::report() const {
    std::lock_guard<std::mutex> lock(mutex);
    return last;
}
