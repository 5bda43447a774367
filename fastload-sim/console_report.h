#pragma once
// FastLoad's console output: each statement echoed with its number, events
// as "**** hh:mm:ss text". Every line goes out at once, since the writer
// reads it through a pipe while the job runs.
//
// Error lines (the RDBMS error with its code, the reason a statement or the
// job failed) go to the output and also to the error sink, each as
// "fastload-sim: text", after the statement they belong to (once per
// statement), so that whoever sees only the standard error learns the cause.
#include <functional>
#include <string>

namespace fastloadsim {

using LineSink = std::function<void(const std::string& line)>;

class ConsoleReport {
public:
    explicit ConsoleReport(LineSink sink, LineSink errorSink = nullptr)
        : sink(std::move(sink)), errorSink(std::move(errorSink)) {}

    // `echo` must not hold a LOGON password (the parser leaves it out).
    void statement(int number, int line, const std::string& echo);
    void event(const std::string& text);
    void error(const std::string& text);
    void line(const std::string& text);

private:
    LineSink sink;
    LineSink errorSink;
    std::string pendingStatement;  // told on the error sink before its first error
};

// Sinks that write to standard output and standard error, flushing each line.
LineSink standardOutputSink();
LineSink standardErrorSink();

}  // namespace fastloadsim
