#pragma once
// One FastLoad job: the script's statements run in order against the SQLite
// database, each done and committed as it runs, as FastLoad runs them: a job
// that fails after its DROP TABLE has dropped the table. BEGIN LOADING makes
// the error tables, a staging table and the pause mark (fastload_sim_paused)
// at once; the INSERT acquires the records into the staging table (phase
// 1, committed at checkpoints); END LOADING applies them to the target in
// one transaction and ends the pause. A job that ends in between leaves the
// load paused: other jobs get 2652 for its tables until one drops the
// target or restarts the load (BEGIN LOADING of the same table with the
// same error tables). With `discard` the whole job is one transaction,
// rolled back at its end: every record is checked, nothing is kept.
//
// Return codes (ReturnCode): 0 normal, 4 rows in an error table, 8 user
// error (syntax, unknown command, a statement the database refuses), 12
// fatal (logon, exits, input module, the database itself).
//
// The script holds the LOGON password: the job wipes its copy of the script
// once it is parsed, and the password once the logon is checked.
#include <memory>
#include <string>

#include "fastload-sim/console_report.h"

namespace fastloadsim {

struct JobOptions {
    std::string databasePath = "fastload-sim.db";
    bool discard = false;
    // How long the job waits for a database that another process has locked.
    int busyTimeoutMs = 10000;
};

class Job {
public:
    // Every line goes to `sink`; error lines also go to `errorSink` when given.
    Job(JobOptions options, LineSink sink, LineSink errorSink = nullptr);
    ~Job();
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // Runs the whole script; returns the highest return code.
    int run(std::string script);

private:
    class State;
    std::unique_ptr<State> state;
};

}  // namespace fastloadsim
