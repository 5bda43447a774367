#include "console/console_log.h"

#include <QStringList>

#include "console/progress_display.h"
#include "host/main_ui.h"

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
    // The writer's outcome entries are decoded, never read as prose here.
    const std::string entryText = text.toStdString();
    contract::OutcomeEntry taken;
    {
        std::lock_guard<std::mutex> lock(mutex);
        taken = contract::takeOutcomeEntry(entryText, &last);
    }
    // The figures of the run are complete: the progress line ends here,
    // above the report, with the final counts.
    if (taken == contract::OutcomeEntry::report) progress.finish();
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
    // Read by hand, not with QRegularExpression: warnings come from the
    // writer's threads too (FastLoad's output reader), and a match leaves a
    // thread_local object of Qt's on the calling thread, whose destructor
    // MinGW's emulated thread-local storage runs after the storage is gone.
    if (!lineOfRow) return text;
    constexpr QLatin1String onRow("on row ");
    const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    for (qsizetype at = text.indexOf(onRow); at >= 0; at = text.indexOf(onRow, at + 1)) {
        const bool wordStart =
            at == 0 || !(text.at(at - 1).isLetterOrNumber() || text.at(at - 1) == QLatin1Char('_'));
        const qsizetype digitsAt = at + onRow.size();
        qsizetype digitsEnd = digitsAt;
        while (digitsEnd < text.size() && isDigit(text.at(digitsEnd))) ++digitsEnd;
        if (!wordStart || digitsEnd == digitsAt) continue;
        const int64_t atLine = lineOfRow(text.mid(digitsAt, digitsEnd - digitsAt).toLongLong());
        if (atLine < 0) return text;
        QString shown = text;
        shown.insert(digitsEnd, QStringLiteral(" (line %1 of %2)").arg(atLine).arg(inputName));
        return shown;
    }
    return text;
}

void ConsoleLog::setRowLines(std::function<int64_t(int64_t)> lines, const QString& name) {
    lineOfRow = std::move(lines);
    inputName = name;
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

contract::LoadReport ConsoleLog::report() const {
    std::lock_guard<std::mutex> lock(mutex);
    return last;
}
