#pragma once
// The host's log during one run of the console: each entry to standard
// error with its level word, "info: " entries left out under --quiet, the
// progress line cleared before each entry and finished before the load's
// report, and what the console needs of the entries kept: the report's
// figures and whether the load got under way.
#include <QString>
#include <cstdint>
#include <functional>
#include <mutex>

#include "contract/load_report.h"

class ProgressDisplay;

class ConsoleLog {
public:
    ConsoleLog(bool quiet, ProgressDisplay& progress);
    // Gives the host's log back.
    ~ConsoleLog();
    ConsoleLog(const ConsoleLog&) = delete;
    ConsoleLog& operator=(const ConsoleLog&) = delete;

    // Routes the host's log through this object.
    void install();

    // The writer's outcome entries, decoded (contract/load_report.h).
    contract::LoadReport report() const;
    // The first error entry of the run, empty when none came.
    QString firstError() const;
    // The input line of the writer's row N (counted from 1), or -1 when it is
    // not known; a data warning that names "row N" then names the line too.
    void setRowLines(std::function<int64_t(int64_t row)> lineOfRow, const QString& inputName);

    // The console's own closing lines: not entries of the host's log, so
    // that --quiet keeps them when they carry a warning or an error.
    void line(int level, const QString& text);

private:
    void entry(int level, const QString& text);
    QString withInputLine(const QString& text) const;

    const bool quiet;
    ProgressDisplay& progress;
    bool installed = false;
    mutable std::mutex mutex;
    contract::LoadReport last;
    QString firstErrorText;
    std::function<int64_t(int64_t)> lineOfRow;
    QString inputName;
};
