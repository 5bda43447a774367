#pragma once
// A progress line on standard error for runs whose standard error is a
// terminal: the share of the input read (by bytes, when its size is known),
// the rows read and those sent into the load, rows per second, the time so
// far and, when the input's size is known, the time left, redrawn at most four
// times a second. ConsoleLog clears it before each log entry and finishes it
// before the load's report.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

// The input read at one moment of the run, from its start.
struct ReadSample {
    double seconds = 0;
    double bytes = 0;
};

// Seconds left until `totalBytes` are read, or -1 while the rate has not
// settled: the last stretch (`earlier` to `now`, a second at least) must read
// at a rate within a quarter of the whole run's. Before FastLoad takes rows
// the input stands still, and an estimate from then is hours off.
int64_t settledSecondsLeft(const ReadSample& earlier, const ReadSample& now, double totalBytes);

class ProgressDisplay {
public:
    explicit ProgressDisplay(bool enabled);
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    // -1 (the default): the input's size is not known (a pipe).
    void setTotalBytes(int64_t size) { totalBytes = size; }
    bool isEnabled() const { return enabled; }
    // Cheap to call per row; from the host loop's thread. rowsSent -1: not
    // counted (a run that loads nothing).
    void update(int64_t rowsRead, int64_t bytesRead, int64_t rowsSent = -1);
    // Takes the line off the screen for a log entry; any thread.
    void clearLine();
    // Leaves a last line with the totals; later calls and updates draw
    // nothing. Any thread.
    void finish();

private:
    void draw(bool final);

    const bool enabled;
    int64_t totalBytes = -1;
    std::mutex mutex;  // the line and the log entries share standard error
    bool lineShown = false;
    bool finished = false;
    std::atomic<int64_t> rows{0};
    std::atomic<int64_t> bytes{0};
    std::atomic<int64_t> sent{-1};
    const std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point lastDraw;
    int64_t checked = 0;
    ReadSample lastSample;  // the last one at least a second old
    ReadSample sampleBefore;
};
