#pragma once
// The console's two commands; each returns the process exit status.
#include "console/console_options.h"

// 3: the run finished, but rows of it were left out of the table.
enum ConsoleExitStatus {
    exitSuccess = 0,
    exitRunError = 1,
    exitUsageOrInput = 2,
    exitRowsLeftOut = 3
};

int runSaveCommand(const ConsoleOptions& options);
int runRunCommand(const ConsoleOptions& options);
