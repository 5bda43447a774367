#pragma once
// Ctrl-C and SIGTERM end a job as FastLoad ends when it is stopped: what is
// done stays done (every statement has committed its work; what a stopped
// statement did not commit, SQLite forgets), and the last two lines say the
// highest return code and whether a table is left paused. The lines are
// written from the signal handler itself, which then ends the process: the
// job may be inside a call to the input module that never returns.
namespace fastloadsim {

void installStopHandlers();

// Whether a stop now leaves a table paused; the job keeps it current.
void setStopLeavesPause(bool paused);

}  // namespace fastloadsim
