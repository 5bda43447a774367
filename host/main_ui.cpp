#include "host/main_ui.h"

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>

#include "platform/host_job.h"

namespace {

struct LogState {
    std::mutex mutex;
    MainUI::LogSink sink;
};

// Never destroyed: threads that log while the process exits still find it.
LogState& logState() {
    static LogState* state = new LogState;
    return *state;
}

std::atomic<char> loggingInsertAnswer{0};

uint64_t mix64(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

}  // namespace

QString MainUI::levelWord(int level) {
    switch (level) {
        case levelError:
            return QStringLiteral("error");
        case levelInfo:
            return QStringLiteral("info");
        case levelWarning:
            return QStringLiteral("warning");
        default:
            return QStringLiteral("log");
    }
}

void MainUI::writeToStderr(int level, const QString& text) {
    QByteArray block = levelWord(level).toUtf8();
    block += ": ";
    block += text.toUtf8();
    if (!block.endsWith('\n')) block += '\n';
    std::fwrite(block.constData(), 1, static_cast<size_t>(block.size()), stderr);
    std::fflush(stderr);
}

void MainUI::addLog(int level, const QString& text) {
    LogState& state = logState();
    std::lock_guard<std::mutex> lock(state.mutex);
    try {
        if (state.sink)
            state.sink(level, text);
        else
            writeToStderr(level, text);
    } catch (...) {
        // A failing sink loses this entry; it must not take the caller down.
    }
}

char MainUI::LoggingInsert(int level, ActionItem* /*action*/, const QString& text) {
    addLog(level, text);
    return loggingInsertAnswer.load();
}

uint64_t MainUI::getNearUniqueRandomID() {
    static std::atomic<uint64_t> calls{0};
    uint64_t seed = 0;
    try {
        std::random_device device;
        seed = uint64_t(device()) << 32 ^ device();
    } catch (...) {
        // No entropy source: the clock and the call count still differ per call.
    }
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    seed ^=
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    seed ^= mix64(calls.fetch_add(1) + 1);
    return mix64(seed);
}

void* MainUI::getJobHandle() {
    static void* const job = platform::createHostJob();
    return job;
}

void MainUI::setLogSink(LogSink sink) {
    LogState& state = logState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.sink = std::move(sink);
}

void MainUI::resetLogSink() { setLogSink(LogSink()); }

void MainUI::setLoggingInsertAnswer(char answer) { loggingInsertAnswer.store(answer); }
