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

LineSink fileSink(std::FILE* file, const char* prefix) {
    return [file, prefix](const std::string& text) {
        std::fputs(prefix, file);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fputc('\n', file);
        std::fflush(file);
    };
}

}  // namespace

void ConsoleReport::statement(int number, int line, const std::string& echo) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%04d ", number);
    std::string text = prefix;
    for (const char c : echo) {
        text += c;
        // Continuation lines line up under the statement's first line.
        if (c == '\n') text += "     ";
    }
    this->line(text);
    // One line on the error sink: a long CREATE TABLE would drown the cause.
    const size_t end = echo.find('\n');
    pendingStatement = "statement " + std::to_string(number) + " (line " + std::to_string(line) +
                       "): " + echo.substr(0, end) + (end == std::string::npos ? "" : " ...");
}

void ConsoleReport::event(const std::string& text) { line("**** " + timeOfDay() + " " + text); }

void ConsoleReport::error(const std::string& text) {
    event(text);
    if (!errorSink) return;
    if (!pendingStatement.empty()) {
        errorSink(pendingStatement);
        pendingStatement.clear();
    }
    errorSink(text);
}

void ConsoleReport::line(const std::string& text) { sink(text); }

LineSink standardOutputSink() { return fileSink(stdout, ""); }

LineSink standardErrorSink() { return fileSink(stderr, "fastload-sim: "); }

}  // namespace fastloadsim
