#pragma once
// The console's command line.
#include <QString>
#include <QStringList>

struct ConsoleOptions {
    enum class Command { none, help, save, run };
    Command command = Command::none;
    QString actionPath;
    QString inputPath;
    QString outputPath;  // empty: no output file; "-": standard output
    QString pluginPath;  // empty: the plug-in beside the console
    bool plainTextPasswords = false;
    bool passThroughOnly = false;
    bool noDbWrites = false;
};

// False with the reason when the arguments (without the program name) do not
// form a valid command line.
bool parseConsoleOptions(const QStringList& arguments, ConsoleOptions* options, QString* error);
QString consoleUsage();
