#pragma once
// The console's command line.
#include <QString>
#include <QStringList>
#include <cstdint>

#include "console/csv/csv_dialect.h"

struct ConsoleOptions {
    enum class Command { none, help, version, save, run };
    Command command = Command::none;
    QString actionPath;
    QString inputPath;
    QString outputPath;  // empty: no output file; "-": standard output
    QString pluginPath;  // empty: the plug-in beside the console
    bool plainTextPasswords = false;
    bool passThroughOnly = false;
    bool noDbWrites = false;
    bool quiet = false;         // no progress line and no "info: " entries
    bool decimalComma = false;  // also in `dialect`
    bool noHeader = false;      // also in `dialect`
    QString rejectsPath;        // empty: bad CSV rows are written nowhere
    int64_t maxBadRows = 0;     // bad CSV rows skipped before the run stops
    CsvDialect dialect;         // how the input is written
};

// False with the reason when the arguments (without the program name) do not
// form a valid command line.
bool parseConsoleOptions(const QStringList& arguments, ConsoleOptions* options, QString* error);
QString consoleUsage();
// The short form for a usage error: one line of usage and where to read more.
QString consoleUsageHint();
// "brevanto-console " and the version.
QString consoleVersion();
