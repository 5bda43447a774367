#pragma once
// The console's two commands; each returns the process exit status.
#include "host/console/console_options.h"

enum ConsoleExitStatus { exitSuccess = 0, exitRunError = 1, exitUsageOrInput = 2 };

int runSaveCommand(const ConsoleOptions& options);
int runRunCommand(const ConsoleOptions& options);
