#pragma once
// One FastLoad job: the script's statements run in order against the SQLite
// database. From the first statement after LOGON up to END LOADING
// everything, DDL included, is one transaction, committed only when END
// LOADING completes: a job that fails or dies leaves the database as it was.
// With `discard` the whole job runs and every record is checked, but the
// transaction is rolled back instead of committed.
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
