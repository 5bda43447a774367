#include "fastload-sim/console_report.h"

#include <cstdio>
#include <ctime>

namespace fastloadsim {

namespace {

std::string timeOfDay() {
    const std::time_t now = std::time(nullptr);
    char text[16] = "00:00:00";
    if (const std::tm* local = std::localtime(&now))
        std::strftime(text, sizeof text, "%H:%M:%S", local);
    return text;
}

}  // namespace

void ConsoleReport::statement(int number, const std::string& echo) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%04d ", number);
    std::string text = prefix;
    for (const char c : echo) {
        text += c;
        // Continuation lines line up under the statement's first line.
        if (c == '\n') text += "     ";
    }
    line(text);
}

void ConsoleReport::event(const std::string& text) { line("**** " + timeOfDay() + " " + text); }

void ConsoleReport::line(const std::string& text) { sink(text); }

LineSink standardOutputSink() {
    return [](const std::string& text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    };
}

}  // namespace fastloadsim
