/*
 * Draws, erases and ends one progress line on standard error. update() stores the counts in
 * atomics and now and then calls draw(), which reads them back; finish() may call draw() from
 * another thread. Each of these calls holds the mutex, which also guards lineShown, finished and
 * the two samples. Once finished is set, nothing more is drawn.
 */
#include "console/progress_display.h"

#include <cstdio>

namespace {
constexpr auto redrawInterval = std::chrono::milliseconds(250);
}

int64_t settledSecondsLeft(const ReadSample& earlier, const ReadSample& now, double totalBytes) {
    const double stretch = now.seconds - earlier.seconds;
    // An earlier sample at second 0 is one not yet taken, and the minimum stretch keeps the
    // division below away from zero.
    if (earlier.seconds <= 0 || stretch < 1.0 || now.bytes <= 0 || now.bytes >= totalBytes)
        return -1;
    const double recent = (now.bytes - earlier.bytes) / stretch;
    const double whole = now.bytes / now.seconds;
    // With 120 bytes read after 12 s, the whole rate is 10. From 100 bytes at 10 s the recent rate
    // is 10 too, and a total of 600 leaves 48 s. From 20 bytes at 10 s it is 50; 10 is below 37.5,
    // so the answer is -1.
    if (recent <= 0 || whole < 0.75 * recent || whole > 1.25 * recent) return -1;
    return static_cast<int64_t>((totalBytes - now.bytes) / whole + 0.5);
}

ProgressDisplay::ProgressDisplay(bool enabled)
    : enabled(enabled), start(std::chrono::steady_clock::now()), lastDraw(start) {}

void ProgressDisplay::update(int64_t rowsRead, int64_t bytesRead, int64_t rowsSent) {
    if (!enabled) return;
    rows.store(rowsRead, std::memory_order_relaxed);
    sent.store(rowsSent, std::memory_order_relaxed);
    bytes.store(bytesRead, std::memory_order_relaxed);
    // The clock is read once per 256 rows at most.
    if (rowsRead - checked < 256) return;
    // checked and lastDraw need no lock because only update() changes them, on one thread.
    checked = rowsRead;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastDraw < redrawInterval) return;
    lastDraw = now;
    std::lock_guard<std::mutex> lock(mutex);
    if (!finished) draw(false);
}

void ProgressDisplay::clearLine() {
    if (!enabled) return;
    std::lock_guard<std::mutex> lock(mutex);
    if (!lineShown) return;
    std::fputs("\r\033[K", stderr);
    lineShown = false;
}

void ProgressDisplay::finish() {
    if (!enabled) return;
    std::lock_guard<std::mutex> lock(mutex);
    if (finished) return;
    finished = true;
    draw(true);
}

void ProgressDisplay::draw(bool final) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int64_t rowsRead = rows.load(std::memory_order_relaxed);
    const double rate = seconds > 0 ? static_cast<double>(rowsRead) / seconds : 0.0;
    const long long whole = static_cast<long long>(seconds);
    char share[16] = "";
    char left[64] = "";
    if (totalBytes > 0) {
        const double read = static_cast<double>(bytes.load(std::memory_order_relaxed));
        const double done = 100.0 * read / static_cast<double>(totalBytes);
        std::snprintf(share, sizeof share, "%3.0f%%, ", done > 100.0 ? 100.0 : done);
        // From the bytes read so far: rows differ in length, bytes do not.
        const ReadSample now{seconds, read};
        // Once two samples are taken, measuring from sampleBefore keeps the stretch at a second or
        // more, even when draws come every quarter second; lastSample may be too recent.
        if (now.seconds - lastSample.seconds >= 1.0) {
            sampleBefore = lastSample;
            lastSample = now;
        }
        const int64_t rest =
            final ? -1 : settledSecondsLeft(sampleBefore, now, static_cast<double>(totalBytes));
        if (rest >= 0)
            std::snprintf(left, sizeof left, ", about %lld:%02lld left",
                          static_cast<long long>(rest / 60), static_cast<long long>(rest % 60));
    }
    char sentText[48] = "";
    const int64_t rowsSent = sent.load(std::memory_order_relaxed);
    if (rowsSent >= 0)
        std::snprintf(sentText, sizeof sentText, "%lld sent to FastLoad, ",
                      static_cast<long long>(rowsSent));
    std::fprintf(stderr, "\r\033[K%s%lld %s read, %s%.0f rows/s, %lld:%02lld%s%s", share,
                 static_cast<long long>(rowsRead), rowsRead == 1 ? "row" : "rows", sentText, rate,
                 whole / 60, whole % 60, left, final ? "\n" : "");
    std::fflush(stderr);
    // The final line ends in a newline and stays on the screen, so a later clearLine() has nothing
    // to erase.
    lineShown = !final;
}
