#include "host/console/console_log.h"

#include "host/console/progress_display.h"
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
    if (parseUnknownLoadEnd(text)) {
        std::lock_guard<std::mutex> lock(mutex);
        unknown = true;
    }
    if (quiet && level == MainUI::levelInfo) return;
    progress.clearLine();
    MainUI::writeToStderr(level, text);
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
