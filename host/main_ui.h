#pragma once
#include <QString>
#include <cstdint>
#include <functional>

#include "host/core_export.h"

class ActionItem;

// The host's logging and process services. Every function is safe to call
// from any thread.
class BREVANTO_CORE_EXPORT MainUI {
public:
    enum { levelError = 1, levelInfo = 3, levelWarning = 4 };

    static void addLog(int level, const QString& text);
    // Logs like addLog; a non-zero answer asks the action to end its run.
    static char LoggingInsert(int level, ActionItem* action, const QString& text);
    static uint64_t getNearUniqueRandomID();
    // The job that child processes join so that they end with the host.
    static void* getJobHandle();

    // Host-side configuration (tests and the console).
    using LogSink = std::function<void(int level, const QString& text)>;
    // Replaces where log entries go; the default writes each entry to stderr
    // as one block: "error: ", "info: " or "warning: " and the text.
    // Entries reach the sink one at a time (it is called under a lock), so a
    // sink need not be thread-safe itself; it must not log.
    static void setLogSink(LogSink sink);
    static void resetLogSink();
    // The default sink, for sinks that add something around it.
    static void writeToStderr(int level, const QString& text);
    static void setLoggingInsertAnswer(char answer);
    static QString levelWord(int level);
};
