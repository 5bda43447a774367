#include "fastload-sim/stop_signal.h"

#include <csignal>
#include <cstdlib>
#include <ctime>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "fastload-sim/return_codes.h"

namespace fastloadsim {

namespace {

volatile std::sig_atomic_t leavesPause = 0;
// Local time minus UTC, in seconds, taken once: localtime() is not safe in
// a signal handler, time() is.
long utcOffsetSeconds = 0;

void writeAll(const char* text, size_t size) {
    while (size > 0) {
#ifdef _WIN32
        const int n = _write(1, text, static_cast<unsigned>(size));
#else
        const ssize_t n = write(1, text, size);
#endif
        if (n <= 0) return;
        text += n;
        size -= static_cast<size_t>(n);
    }
}

// "**** hh:mm:ss " into `out` (14 characters).
void stamp(char* out) {
    long long seconds = (static_cast<long long>(std::time(nullptr)) + utcOffsetSeconds) % 86400;
    if (seconds < 0) seconds += 86400;
    const long long parts[3] = {seconds / 3600, seconds / 60 % 60, seconds % 60};
    const char* prefix = "**** ";
    for (int i = 0; i < 5; ++i) out[i] = prefix[i];
    for (int i = 0; i < 3; ++i) {
        out[5 + i * 3] = static_cast<char>('0' + parts[i] / 10);
        out[6 + i * 3] = static_cast<char>('0' + parts[i] % 10);
        out[7 + i * 3] = i < 2 ? ':' : ' ';
    }
}

void line(const char* text) {
    char buffer[128];
    stamp(buffer);
    size_t size = 14;
    while (*text != '\0' && size < sizeof buffer - 1) buffer[size++] = *text++;
    buffer[size++] = '\n';
    writeAll(buffer, size);
}

extern "C" void onStop(int) {
    line("Highest return code encountered = '12'.");
    line(leavesPause != 0 ? "FastLoad Paused" : "FastLoad Terminated");
    std::_Exit(exitCode(ReturnCode::fatal));
}

}  // namespace

void installStopHandlers() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    std::tm utc{};
    if (const std::tm* l = std::localtime(&now)) local = *l;
    if (const std::tm* u = std::gmtime(&now)) utc = *u;
    const long offset = (local.tm_hour - utc.tm_hour) * 3600L + (local.tm_min - utc.tm_min) * 60L +
                        (local.tm_sec - utc.tm_sec);
    utcOffsetSeconds = offset;
    std::signal(SIGINT, onStop);
    std::signal(SIGTERM, onStop);
}

void setStopLeavesPause(bool paused) { leavesPause = paused ? 1 : 0; }

}  // namespace fastloadsim
