// The database failing under a job: a full disk, a lock held by another
// process, a read-only file (through a VFS that fails on purpose), and a table
// SQLite cannot hold. Each is named as its cause on the output and on the
// error lines, and the database stays as it was.
#include <gtest/gtest.h>

#include <string>

#include "fastload-sim/tests/faulty_vfs.h"
#include "fastload-sim/tests/sim_test_support.h"

using simtest::FaultyVfs;
using simtest::Scratch;

namespace {

struct FaultCase {
    const char* name;
    FaultyVfs::Fault fault;
    int columns;  // of the table the job makes
    const char* line;
};

const FaultCase faultCases[] = {
    {"disk_full", FaultyVfs::Fault::diskFull, 1,
     "RDBMS error 2644: No more room in database: the disk is full"},
    {"locked_by_another_process", FaultyVfs::Fault::locked, 1,
     "RDBMS error 2631: Transaction ABORTed: the database is locked by another process"},
    {"read_only_file", FaultyVfs::Fault::readOnly, 1,
     "RDBMS error 3523: The user does not have write access: the database is read-only"},
    {"too_many_columns", FaultyVfs::Fault::none, 2001, "SQLite failure: too many columns"},
};

class DatabaseFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(DatabaseFault, NamesTheCauseAndStoresNothing) {
    const FaultCase& c = GetParam();
    Scratch s;
    const auto before = s.query("SELECT name FROM sqlite_master ORDER BY name");
    std::string create = "CREATE TABLE t (c0 INT";
    for (int i = 1; i < c.columns; ++i) create += ", c" + std::to_string(i) + " INT";
    create += ");\n";

    fastloadsim::JobOptions options;
    options.databasePath = s.dbPath();
    options.busyTimeoutMs = 50;
    std::string out, err;
    int returnCode = -1;
    {
        FaultyVfs vfs;
        vfs.fault = c.fault;
        fastloadsim::Job job(
            options, [&](const std::string& l) { out += l + "\n"; },
            [&](const std::string& l) { err += l + "\n"; });
        returnCode = job.run(std::string("logon t/") + simtest::user + "," + simtest::password +
                             ";\n" + create + "logoff;\n");
    }
    EXPECT_EQ(returnCode, 12) << out;
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    EXPECT_NE(err.find(c.line), std::string::npos) << err;
    EXPECT_EQ(out.find(simtest::password), std::string::npos);
    EXPECT_EQ(err.find(simtest::password), std::string::npos);
    // The failed statement stored nothing; what LOGON made before may stay.
    EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 't'"), "0");
    for (const auto& table : before)
        EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = '" + table[0] + "'"),
                  "1");
}

INSTANTIATE_TEST_SUITE_P(Table, DatabaseFault, ::testing::ValuesIn(faultCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
