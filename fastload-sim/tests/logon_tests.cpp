// Accounts and LOGON: salted hashes only, clear refusals that never show a
// password, and the command line of the real program.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <utility>
#include <vector>

#include "fastload-sim/accounts/pbkdf2.h"
#include "fastload-sim/command_line.h"
#include "fastload-sim/tests/case_name.h"
#include "fastload-sim/tests/sim_test_support.h"

using simtest::Scratch;

namespace {

TEST(Pbkdf2, KnownAnswers) {
    struct Case {
        int iterations;
        const char* hex;
    };
    for (const Case& c :
         {Case{1, "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
          Case{2, "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"},
          Case{4096, "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"}})
        EXPECT_EQ(simtest::hex(fastloadsim::pbkdf2Sha256("password", "salt", c.iterations, 32)),
                  c.hex);
    // Longer than one block.
    EXPECT_EQ(simtest::hex(fastloadsim::pbkdf2Sha256("password", "salt", 1, 40)).substr(0, 64),
              "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
}

struct LogonCase {
    const char* name;
    const char* user;
    const char* password;
    int returnCode;
};

const LogonCase logons[] = {
    {"right user and password", "loader", "Secret_7", 0},
    {"user names ignore case", "LOADER", "Secret_7", 0},
    {"passwords do not", "loader", "secret_7", 12},
    {"empty password", "loader", "", 12},
    {"unknown user", "nobody", "Secret_7", 12},
    {"password with a blank inside", "loader", "Secret _7", 12},
    {"a plain password may be quoted too", "loader", "\"Secret_7\"", 0},
};

class Logon : public ::testing::TestWithParam<LogonCase> {};

TEST_P(Logon, ChecksTheAccount) {
    Scratch s;
    const LogonCase& c = GetParam();
    const simtest::JobResult r =
        s.run(std::string("sessions 2;\nlogon tdp/") + c.user + "," + c.password + ";\nlogoff;\n");
    EXPECT_EQ(r.returnCode, c.returnCode) << r.output;
    EXPECT_TRUE(r.contains(std::string("0002 logon tdp/") + c.user + ",\n")) << r.output;
    if (c.password[0] != '\0') {
        EXPECT_FALSE(r.contains(c.password)) << r.output;
    }
    if (c.returnCode != 0) {
        EXPECT_TRUE(r.contains("RDBMS error 8017: The UserId, Password or Account is invalid."))
            << r.output;
        EXPECT_TRUE(r.contains("--add-user")) << "tells how accounts are made";
    } else {
        EXPECT_TRUE(r.contains("Logon complete")) << r.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Logon, ::testing::ValuesIn(logons), simtest::CaseName());

TEST(Logon, MissingDatabaseOrAccountsEndWith12) {
    Scratch s;
    fastloadsim::JobOptions options;
    options.databasePath = s.path("absent.db");
    std::string out;
    fastloadsim::Job missing(options, [&](const std::string& l) { out += l + "\n"; });
    EXPECT_EQ(missing.run("logon t/u,p;\n"), 12);
    EXPECT_NE(out.find("Cannot open the SQLite database"), std::string::npos) << out;
    EXPECT_FALSE(QFile::exists(QString::fromStdString(options.databasePath)))
        << "a failed logon creates no file";

    {
        fastloadsim::SqliteDatabase db;
        std::string error;
        ASSERT_TRUE(db.open(s.path("empty.db"), true, &error));
        db.execute("CREATE TABLE x (a INT)");
    }
    options.databasePath = s.path("empty.db");
    out.clear();
    fastloadsim::Job noAccounts(options, [&](const std::string& l) { out += l + "\n"; });
    EXPECT_EQ(noAccounts.run("logon t/u,p;\n"), 12);
    EXPECT_NE(out.find("RDBMS error 8017"), std::string::npos) << out;
}

// ---- the program ------------------------------------------------------------

using simtest::program;
using simtest::ProgramRun;

TEST(Program, AddUserStoresOnlyASaltedHash) {
    Scratch s;
    const QString db = QString::fromStdString(s.path("accounts.db"));
    const QByteArray pw = "Tr1cky-Pass/word";
    ASSERT_EQ(program({"--db", db, "--add-user", "alice"}, pw + "\n").exitCode, 0);
    ASSERT_EQ(program({"--db", db, "--add-user", "bob"}, pw + "\r\n").exitCode, 0);

    QFile file(db);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(pw)) << "the password itself is nowhere in the file";
    fastloadsim::SqliteDatabase handle;
    std::string error;
    ASSERT_TRUE(handle.open(db.toStdString(), false, &error));
    fastloadsim::PreparedStatement rows = handle.prepare(
        "SELECT algorithm, iterations, length(salt), hex(salt), hex(hash) FROM "
        "fastload_sim_accounts");
    std::vector<std::string> salts, hashes;
    while (rows.step()) {
        EXPECT_EQ(rows.columnText(0), "pbkdf2-hmac-sha256");
        EXPECT_EQ(rows.columnInteger(1), fastloadsim::defaultPasswordIterations);
        EXPECT_EQ(rows.columnInteger(2), 16);
        salts.push_back(rows.columnText(3));
        hashes.push_back(rows.columnText(4));
    }
    rows.close();
    handle.close();
    ASSERT_EQ(salts.size(), 2u);
    EXPECT_NE(salts[0], salts[1]);
    EXPECT_NE(hashes[0], hashes[1]) << "same password, other salt";

    const QStringList job = {"-i", "UTF8", "-c", "UTF8", "--db", db};
    const ProgramRun good = program(job, "logon t/bob,\"" + pw + "\";\nlogoff;\n");
    EXPECT_EQ(good.exitCode, 0) << good.out;
    EXPECT_EQ(good.out.find(pw.toStdString()), std::string::npos);
    EXPECT_NE(good.out.find("Highest return code encountered = '0'."), std::string::npos)
        << good.out;

    // A new password replaces the old one.
    ASSERT_EQ(program({"--db", db, "--add-user", "BOB"}, "Other-1\n").exitCode, 0);
    EXPECT_EQ(program(job, "logon t/bob,\"" + pw + "\";\n").exitCode, 12);
    EXPECT_EQ(program(job, "logon t/bob,\"Other-1\";\n").exitCode, 0);
    // Unquoted, a password with a special character never logs on.
    const ProgramRun unquoted = program(job, "logon t/bob,Other-1;\n");
    EXPECT_EQ(unquoted.exitCode, 12);
    EXPECT_NE(unquoted.out.find("must be written in double quotes"), std::string::npos)
        << unquoted.out;
    EXPECT_EQ(unquoted.out.find("Other-1"), std::string::npos) << unquoted.out;
}

struct Refusal {
    const char* name;
    QStringList arguments;
    QByteArray input;
    int exitCode;
    const char* message;
};

TEST(Program, RefusesBadCommandLinesAndAccounts) {
    Scratch s;
    const QString db = QString::fromStdString(s.path("r.db"));
    const Refusal refusals[] = {
        {"script encoding", {"-i", "ASCII", "-c", "UTF8", "--db", db}, "", 12, "only UTF8"},
        {"session character set", {"-i", "UTF8", "-c", "EBCDIC", "--db", db}, "", 12, "only UTF8"},
        {"unknown option", {"-i", "UTF8", "--fast"}, "", 2, "unknown option '--fast'"},
        {"option without value", {"--db"}, "", 2, "--db needs a file name"},
        {"-i without value", {"-i"}, "", 2, "-i needs a value"},
        {"--add-user without name",
         {"--db", db, "--add-user"},
         "",
         2,
         "--add-user needs a user name"},
        {"password too long",
         {"--db", db, "--add-user", "x"},
         QByteArray(1001, 'p') + "\n",
         8,
         "longer than 1000 bytes"},
        {"empty password", {"--db", db, "--add-user", "x"}, "\n", 8, "the password is empty"},
        {"password with ;", {"--db", db, "--add-user", "x"}, "a;b\n", 8, "';'"},
        {"user with a comma", {"--db", db, "--add-user", "a,b"}, "pw\n", 8, "LOGON cannot carry"},
        {"add-user with script options",
         {"-i", "UTF8", "--db", db, "--add-user", "x"},
         "pw\n",
         12,
         "takes no script options"},
    };
    for (const Refusal& r : refusals) {
        const ProgramRun run = program(r.arguments, r.input);
        EXPECT_EQ(run.exitCode, r.exitCode) << r.name << ": " << run.err;
        EXPECT_NE(run.err.find(r.message), std::string::npos) << r.name << ": " << run.err;
    }
    EXPECT_FALSE(QFile::exists(db)) << "nothing was made";
}

// Common command-line manners: --help and --version answer and end with 0; a
// wrong option or a missing argument says what was wrong in at most five
// lines, points to --help, and ends with 2 before anything ran.
TEST(Program, HelpVersionAndUsageErrors) {
    struct Case {
        const char* name;
        QStringList arguments;
        int exitCode;
        const char* outHas;
        const char* errHas;
    };
    const Case cases[] = {
        {"--help", {"--help"}, 0, "--discard", ""},
        {"--help names the default database", {"--help"}, 0, "default: fastload-sim.db", ""},
        {"--help explains --add-user", {"--help"}, 0, "--add-user NAME", ""},
        {"--version", {"--version"}, 0, "fastload-sim ", ""},
        {"unknown option", {"--frobnicate"}, 2, "", "unknown option '--frobnicate'"},
        {"missing argument", {"-i", "UTF8", "-c"}, 2, "", "-c needs a value"},
        {"usage errors point to --help", {"--db"}, 2, "", "fastload-sim --help"},
    };
    for (const Case& c : cases) {
        const ProgramRun r = program(c.arguments, "");
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err;
        EXPECT_NE(r.out.find(c.outHas), std::string::npos) << c.name << ": " << r.out;
        EXPECT_NE(r.err.find(c.errHas), std::string::npos) << c.name << ": " << r.err;
        if (c.exitCode == 0) {
            EXPECT_EQ(r.err, "") << c.name;
        } else {
            EXPECT_EQ(r.out, "") << c.name;
            EXPECT_LE(std::count(r.err.begin(), r.err.end(), '\n'), 5) << c.name << ": " << r.err;
        }
    }
    const ProgramRun version = program({"--version"}, "");
    EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1) << version.out;
}

// What the console's user sees: FastLoad's standard error reaches the
// console's, its output does not. Every error line goes to both, after the
// statement it belongs to; nothing of a LOGON but its echo.
TEST(Program, ErrorLinesAlsoGoToStandardError) {
    Scratch s;
    const QStringList job = {"-i",   "UTF8", "-c",
                             "UTF8", "--db", QString::fromStdString(s.dbPath())};
    const ProgramRun refused = program(job, "sessions 1;\nlogon tdp/loader,Wrong-Pass-99;\n");
    EXPECT_EQ(refused.exitCode, 12);
    EXPECT_NE(refused.err.find("fastload-sim: statement 2 (line 2): logon tdp/loader,\n"),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find(
                  "fastload-sim: RDBMS error 8017: The UserId, Password or Account is invalid.\n"),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.out.find("RDBMS error 8017"), std::string::npos) << refused.out;
    EXPECT_EQ(refused.err.find("Wrong-Pass-99"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.out.find("Wrong-Pass-99"), std::string::npos) << refused.out;

    const std::string logon =
        std::string("logon tdp/") + simtest::user + "," + simtest::password + ";\n";
    const ProgramRun exists =
        program(job, QByteArray::fromStdString(logon + "CREATE TABLE t (a INT);\n"
                                                       "CREATE TABLE t (b INT);\n"));
    EXPECT_EQ(exists.exitCode, 8);
    EXPECT_NE(exists.err.find("statement 3 (line 3): CREATE TABLE t (b INT);\n"
                              "fastload-sim: RDBMS error 3803: Table 't' already exists.\n"),
              std::string::npos)
        << exists.err;
    EXPECT_NE(exists.err.find("CREATE TABLE failed"), std::string::npos) << exists.err;

    // A DROP of a missing table is reported, but the job goes past it.
    const ProgramRun dropped = program(job, QByteArray::fromStdString(logon + "DROP TABLE x;\n"));
    EXPECT_EQ(dropped.exitCode, 0);
    EXPECT_NE(dropped.out.find("RDBMS error 3807"), std::string::npos);
    EXPECT_EQ(dropped.err, "");

    const ProgramRun twice =
        program(job, QByteArray::fromStdString(logon + "CREATE TABLE t (a INT, A INT);\n"));
    EXPECT_EQ(twice.exitCode, 8);
    EXPECT_NE(twice.err.find("fastload-sim: Syntax error in line 2: the column \"A\" is defined "
                             "twice"),
              std::string::npos)
        << twice.err;

    const ProgramRun syntax = program(job, "sessions 1;\nfrobnicate;\n");
    EXPECT_EQ(syntax.exitCode, 8);
    EXPECT_NE(syntax.err.find("fastload-sim: Syntax error in line 2: unknown command"),
              std::string::npos)
        << syntax.err;
}

// Once the logon is checked, the password is nowhere in the stand-in's
// memory: not in the script read from standard input, not in a statement's
// text, not in a buffer a string outgrew. The input module looks at the
// first record; the table's name, which the job still uses, shows that the
// search finds what is there.
TEST(Program, NoCopyOfThePasswordStaysInMemory) {
    Scratch s;
    const std::string password = simtest::password;
    const std::string table = "MEMPROBE_T1";
    s.writeRecords({simtest::Record(1).integer(7, 4)});
    const std::string script = simtest::head() + "CREATE TABLE " + table +
                               " (a INT);\ndefine f (INTEGER) inmod=" + simtest::fakeInmod() +
                               ";\nbegin loading " + table +
                               " errorfiles e1, e2 indicators;\ninsert into " + table +
                               " values (:f);\nend loading;\nlogoff;\n";
    const ProgramRun run =
        program({"-i", "UTF8", "-c", "UTF8", "--db", QString::fromStdString(s.dbPath())},
                QByteArray::fromStdString(script),
                {{"FAKE_INMOD_FIND",
                  QString::fromStdString(std::string(password.rbegin(), password.rend()) + "|" +
                                         std::string(table.rbegin(), table.rend()))}});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const std::string events = s.events();
    if (events.find("find 0 -1") != std::string::npos) GTEST_SKIP() << "no /proc/self/maps here";
    EXPECT_NE(events.find("find 0 0\n"), std::string::npos) << events;
    EXPECT_EQ(events.find("find 1 0\n"), std::string::npos)
        << "the search finds nothing: " << events;
}

// A writer takes the end of loading, once FastLoad has reported it, as what
// the table holds: the rows must be committed by then, even if FastLoad dies
// right after.
TEST(Program, TheEndOfLoadingIsReportedOnlyOnceTheRowsAreCommitted) {
    Scratch s;
    s.writeRecords({simtest::Record(1).integer(7, 4), simtest::Record(1).integer(8, 4)});
    const std::string script =
        simtest::head() +
        "CREATE TABLE DIE_T (a INT);\ndefine f (INTEGER) inmod=" + simtest::fakeInmod() +
        ";\nbegin loading DIE_T errorfiles e1, e2 indicators;\n"
        "insert into DIE_T values (:f);\nend loading;\nlogoff;\n";
    const ProgramRun run =
        program({"-i", "UTF8", "-c", "UTF8", "--db", QString::fromStdString(s.dbPath())},
                QByteArray::fromStdString(script), {{"FAKE_NOTIFY_DIE_AT", "6"}});
    ASSERT_EQ(run.exitCode, 9) << "it died in the notify exit: " << s.events();
    EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM DIE_T"), "2") << s.events();
}

TEST(Program, ReportGoesOutLineByLineAndEndsWithTheReturnCode) {
    Scratch s;
    const ProgramRun r =
        program({"-i", "utf-8", "-c", "UTF8", "--db", QString::fromStdString(s.dbPath())},
                std::string("logon t/" + std::string(simtest::user) + "," + simtest::password +
                            ";\nDROP TABLE x;\nlogoff;\n")
                    .c_str());
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("RDBMS error 3807"), std::string::npos) << r.out;
    // The last two lines: the highest return code, then how FastLoad ended.
    const size_t last = r.out.rfind("**** ");
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(r.out.substr(last + 14), "FastLoad Terminated\n") << r.out;
    const size_t before = r.out.rfind("**** ", last - 1);
    ASSERT_NE(before, std::string::npos);
    EXPECT_EQ(r.out.substr(before + 14, last - before - 14),
              "Highest return code encountered = '0'.\n")
        << r.out;
}

}  // namespace
