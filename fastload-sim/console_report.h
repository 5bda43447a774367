#pragma once
// FastLoad's console output: each statement echoed with its number, events
// as "**** hh:mm:ss text". Every line goes out at once, since the writer
// reads it through a pipe while the job runs.
#include <functional>
#include <string>

namespace fastloadsim {

using LineSink = std::function<void(const std::string& line)>;

class ConsoleReport {
public:
    explicit ConsoleReport(LineSink sink) : sink(std::move(sink)) {}

    void statement(int number, const std::string& echo);
    void event(const std::string& text);
    void line(const std::string& text);

private:
    LineSink sink;
};

// A sink that writes to standard output and flushes each line.
LineSink standardOutputSink();

}  // namespace fastloadsim
