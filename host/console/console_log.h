#pragma once
// The host's log during one run of the console: each entry to standard
// error with its level word, "info: " entries left out under --quiet, the
// progress line cleared before each entry and finished before the load's
// report, and what the console needs of the entries kept: the report's
// figures and whether the load got under way.
#include <QString>
#include <mutex>

#include "host/console/load_report.h"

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

    bool reportSeen() const;
    LoadReport report() const;
    // The writer said that it cannot tell whether the rows are in the table.
    bool loadOutcomeUnknown() const;

    // The console's own closing lines: not entries of the host's log, so
    // that --quiet keeps them when they carry a warning or an error.
    void line(int level, const QString& text);

private:
    void entry(int level, const QString& text);

    const bool quiet;
    ProgressDisplay& progress;
    bool installed = false;
    mutable std::mutex mutex;
    bool seen = false;
    bool unknown = false;
    LoadReport last;
};
