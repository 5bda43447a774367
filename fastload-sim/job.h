#pragma once
// One FastLoad job: the script's statements run in order against the SQLite
// database. From the first statement after LOGON up to END LOADING
// everything, DDL included, is one transaction, committed only when END
// LOADING completes: a job that fails or dies leaves the database as it was.
// With `discard` the whole job runs and every record is checked, but the
// transaction is rolled back instead of committed.
//
// Return codes: 0 normal, 4 rows in an error table, 8 user error (syntax,
// unknown command, a statement the database refuses), 12 fatal (logon,
// exits, input module, the database itself).
#include <memory>
#include <string>

#include "fastload-sim/console_report.h"

namespace fastloadsim {

struct JobOptions {
    std::string databasePath = "fastload-sim.db";
    bool discard = false;
};

class Job {
public:
    Job(JobOptions options, LineSink sink);
    ~Job();
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // Runs the whole script; returns the highest return code.
    int run(const std::string& script);

private:
    class State;
    std::unique_ptr<State> state;
};

}  // namespace fastloadsim
