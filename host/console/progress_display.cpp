#include "host/console/progress_display.h"

#include <cstdio>

#include "host/main_ui.h"

namespace {
constexpr auto redrawInterval = std::chrono::milliseconds(250);
}

ProgressDisplay::ProgressDisplay(bool enabled)
    : enabled(enabled), start(std::chrono::steady_clock::now()), lastDraw(start) {}

ProgressDisplay::~ProgressDisplay() {
    if (installed) MainUI::resetLogSink();
}

void ProgressDisplay::install() {
    if (!enabled || installed) return;
    installed = true;
    MainUI::setLogSink([this](int level, const QString& text) {
        std::lock_guard<std::mutex> lock(mutex);
        if (lineShown) {
            std::fputs("\r\033[K", stderr);
            lineShown = false;
        }
        MainUI::writeToStderr(level, text);
    });
}

void ProgressDisplay::update(int64_t rowsRead) {
    if (!enabled) return;
    // The clock is read once per 256 rows at most.
    if (rowsRead - checked < 256) return;
    checked = rowsRead;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastDraw < redrawInterval) return;
    lastDraw = now;
    draw(rowsRead, false);
}

void ProgressDisplay::finish(int64_t rowsRead) {
    if (!enabled) return;
    draw(rowsRead, true);
    if (installed) {
        MainUI::resetLogSink();
        installed = false;
    }
}

void ProgressDisplay::draw(int64_t rowsRead, bool final) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double rate = seconds > 0 ? static_cast<double>(rowsRead) / seconds : 0.0;
    std::lock_guard<std::mutex> lock(mutex);
    std::fprintf(stderr, "\r\033[K%lld rows read, %.0f rows/s%s", static_cast<long long>(rowsRead),
                 rate, final ? "\n" : "");
    std::fflush(stderr);
    lineShown = !final;
}
