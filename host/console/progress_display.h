#pragma once
// A progress line on standard error (rows read, rows per second), redrawn at
// most four times a second, for runs whose standard error is a terminal.
// While it is shown, log entries first clear the line: install() routes the
// host's log through it.
#include <chrono>
#include <cstdint>
#include <mutex>

class ProgressDisplay {
public:
    explicit ProgressDisplay(bool enabled);
    ~ProgressDisplay();
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    // Makes the host's log clear the progress line before each entry.
    void install();
    // Cheap to call per row.
    void update(int64_t rowsRead);
    // Leaves a last line with the totals and gives the log back.
    void finish(int64_t rowsRead);

private:
    void draw(int64_t rowsRead, bool final);

    bool enabled;
    bool installed = false;
    std::mutex mutex;  // the line and the log entries share standard error
    bool lineShown = false;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point lastDraw;
    int64_t checked = 0;
};
