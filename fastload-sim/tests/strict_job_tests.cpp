// The stand-in held to FastLoad's reference: each statement done as it
// runs, two phases, paused loads and their ways out, ERRLIMIT, CHECKPOINT 0,
// column character sets, truncation, reserved names, SET RECORD's place.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fastload-sim/accounts/accounts.h"
#include "fastload-sim/storage/sqlite_database.h"
#include "sim_test_support.h"

namespace {

using simtest::Record;
using simtest::Scratch;

const char* const createT =
    "CREATE TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(10)) UNIQUE PRIMARY INDEX (ID);\n";

// The writer's template for T: drops, create, load. `options` follow the
// error tables; `create` false leaves out the DROP and CREATE statements (a
// restart), `end` false the END LOADING.
std::string loadT(const std::string& options = "NODROP INDICATORS", bool create = true,
                  bool end = true) {
    std::string script = simtest::head();
    if (create)
        script += std::string("DROP TABLE T_e1;\nDROP TABLE T_e2;\nDROP TABLE T;\n") + createT;
    script += "set record formatted trim trailing;\ndefine ID(INTEGER),NAME(CHAR(10)) inmod=" +
              simtest::fakeInmod() + ";\nbegin loading T errorfiles T_e1, T_e2 " + options +
              ";\ninsert into T (ID, NAME) values (:ID, :NAME);\n";
    if (end) script += "end loading;\n";
    return script + "logoff;\n";
}

std::string row(int id, const std::string& name = "n") {
    return Record(2).integer(id, 4).text(name, 10);
}

std::vector<std::string> rows(int from, int to) {
    std::vector<std::string> r;
    for (int i = from; i <= to; ++i) r.push_back(row(i));
    return r;
}

std::string pausedCount(const Scratch& s, const char* table = "T") {
    return s.scalar(std::string("SELECT COUNT(*) FROM fastload_sim_paused WHERE sqlite_name='") +
                    table + "'");
}

// ---- moments a job can end at, run as the real program ---------------------

// Each moment is a notify event; the job dies there (as SIGKILL would end
// it) or is stopped there (SIGTERM). T held two rows before the job.
TEST(Moments, WhatTheTableHoldsAndWhatTheLastLinesSay) {
    struct Case {
        const char* name;
        const char* event;
        bool stop;  // SIGTERM; else killed
        const char* rows;
        bool paused;
    };
    const Case cases[] = {
        {"killed before FastLoad dropped anything", "0", false, "2", false},
        {"stopped after the DROP, before BEGIN LOADING", "1", true, "0", false},
        {"killed after the DROP, before BEGIN LOADING", "1", false, "0", false},
        {"stopped in acquisition", "2", true, "0", true},
        {"killed in acquisition", "2", false, "0", true},
        {"stopped in application", "5", true, "0", true},
        {"killed in application", "5", false, "0", true},
        {"stopped after END LOADING", "6", true, "3", false},
        {"killed after END LOADING", "6", false, "3", false},
    };
    for (const Case& c : cases) {
        Scratch s;
        s.writeRecords(rows(1, 2));
        ASSERT_EQ(s.run(loadT()).returnCode, 0) << c.name;
        s.writeRecords(rows(1, 3));
        const QStringList arguments = {"-i",   "UTF8", "-c",
                                       "UTF8", "--db", QString::fromStdString(s.dbPath())};
        const simtest::ProgramRun r =
            simtest::program(arguments, QByteArray::fromStdString(loadT()),
                             {{c.stop ? "FAKE_NOTIFY_STOP_AT" : "FAKE_NOTIFY_DIE_AT", c.event}});
        EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM T"), c.rows) << c.name << "\n" << r.out;
        EXPECT_EQ(pausedCount(s), c.paused ? "1" : "0") << c.name;
        if (c.stop) {
            EXPECT_EQ(r.exitCode, 12) << c.name;
            simtest::JobResult lines{r.exitCode, r.out};
            EXPECT_EQ(lines.closing(), c.paused ? "FastLoad Paused" : "FastLoad Terminated")
                << c.name << "\n"
                << r.out;
        } else {
            EXPECT_EQ(r.exitCode, 9) << c.name;
            EXPECT_EQ(r.out.find("Highest return code"), std::string::npos) << c.name;
        }
    }
}

// ---- statements as they run --------------------------------------------------

TEST(Statements, AFailureAfterTheDropLeavesTheTableDropped) {
    Scratch s;
    s.writeRecords(rows(1, 2));
    ASSERT_EQ(s.run(loadT()).returnCode, 0);
    const simtest::JobResult r = s.run(simtest::head() + "DROP TABLE T;\nBOGUS;\n" + createT);
    EXPECT_EQ(r.returnCode, 8) << r.output;
    EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'T'"), "0");
    EXPECT_EQ(r.closing(), "FastLoad Terminated");
}

// ---- paused loads ---------------------------------------------------------------

// Three records, then the input module fails: with CHECKPOINT 2 the load is
// paused with two records behind its checkpoint.
void pauseT(Scratch& s, const std::string& options = "CHECKPOINT 2 NODROP INDICATORS") {
    std::vector<std::string> records = rows(1, 3);
    records.push_back(Scratch::failRecord());
    s.writeRecords(records);
    const simtest::JobResult r = s.run(loadT(options));
    ASSERT_EQ(r.returnCode, 12) << r.output;
    ASSERT_EQ(r.closing(), "FastLoad Paused") << r.output;
    ASSERT_EQ(pausedCount(s), "1");
    ASSERT_EQ(s.scalar("SELECT COUNT(*) FROM T"), "0") << "acquired rows wait outside T";
}

TEST(Paused, OtherStatementsGet2652) {
    Scratch s;
    pauseT(s);
    struct Case {
        std::string statements;
        const char* table;  // the one named as being loaded
    };
    const Case cases[] = {
        {"DELETE FROM T;\n", "T"},
        {"CREATE TABLE T (a INT);\n", "T"},
        {"begin loading T errorfiles x1, x2;\n", "T"},
        {"CREATE TABLE U (a INT);\nbegin loading U errorfiles T_e1, x2;\n", "T_e1"},
    };
    for (const Case& c : cases) {
        const simtest::JobResult r = s.run(simtest::head() + c.statements + "logoff;\n");
        EXPECT_EQ(r.returnCode, 8) << c.statements << r.output;
        EXPECT_TRUE(r.contains(std::string("RDBMS error 2652: Operation not allowed: ") + c.table +
                               " is being Loaded."))
            << c.statements << r.output;
        EXPECT_EQ(pausedCount(s), "1") << c.statements;
        s.run(simtest::head() + "DROP TABLE U;\n");
    }
}

TEST(Paused, DropTableIsAWayOut) {
    Scratch s;
    pauseT(s);
    const simtest::JobResult r =
        s.run(simtest::head() + "DROP TABLE T_e1;\nDROP TABLE T_e2;\nDROP TABLE T;\nlogoff;\n");
    EXPECT_EQ(r.returnCode, 0) << r.output;
    EXPECT_EQ(pausedCount(s), "0");
    EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE '%T' OR name LIKE "
                       "'T_e%'"),
              "0");
    // And the template's next run loads anew.
    s.writeRecords(rows(1, 4));
    EXPECT_EQ(s.run(loadT()).returnCode, 0);
    EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM T"), "4");
}

// A restart (BEGIN LOADING of the same table and error tables, without
// DROP, CREATE or DELETE before it) goes back to the last checkpoint, or to
// the first record without one: the input module is asked to go back
// (code 2), and the records after that point are read again.
TEST(Paused, ARestartFinishesTheLoadFromTheLastCheckpoint) {
    struct Case {
        const char* name;
        const char* options;
        const char* restartsAt;
    };
    const Case cases[] = {
        {"with checkpoints", "CHECKPOINT 2 NODROP INDICATORS",
         "FastLoad will now restart at row: 3"},
        {"without", "NODROP INDICATORS", "FastLoad will now restart at row: 1"},
        {"CHECKPOINT 0 means none", "CHECKPOINT 0 NODROP INDICATORS",
         "FastLoad will now restart at row: 1"},
    };
    for (const Case& c : cases) {
        Scratch s;
        pauseT(s, c.options);
        s.writeRecords(rows(1, 5));
        const simtest::JobResult r = s.run(loadT(c.options, false));
        EXPECT_EQ(r.returnCode, 0) << c.name << "\n" << r.output;
        EXPECT_TRUE(r.contains("FastLoad RESTARTED")) << c.name;
        EXPECT_TRUE(r.contains(c.restartsAt)) << c.name << "\n" << r.output;
        EXPECT_TRUE(r.contains("Total Records Read = 5")) << c.name << "\n" << r.output;
        EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM T"), "5") << c.name;
        EXPECT_EQ(s.scalar("SELECT COUNT(DISTINCT ID) FROM T"), "5") << c.name;
        EXPECT_EQ(pausedCount(s), "0") << c.name;
        EXPECT_EQ(r.closing(), "FastLoad Terminated") << c.name;
        const std::string events = s.events();
        EXPECT_NE(events.find("notify 2 T\ninmod 2\ninmod 1\n"), std::string::npos)
            << c.name << "\n"
            << events;
        if (std::string(c.name) != "with checkpoints") {
            EXPECT_EQ(events.find("inmod 3"), std::string::npos) << c.name;
        }
    }
}

// Paused after acquisition (the script had no END LOADING): BEGIN LOADING
// and END LOADING alone apply what was acquired.
TEST(Paused, BeginAndEndLoadingAloneApplyWhatWasAcquired) {
    Scratch s;
    s.writeRecords(rows(1, 3));
    const simtest::JobResult paused = s.run(loadT("NODROP INDICATORS", true, false));
    EXPECT_EQ(paused.closing(), "FastLoad Paused") << paused.output;
    EXPECT_EQ(s.scalar("SELECT acquisition_complete FROM fastload_sim_paused"), "1");
    const simtest::JobResult r =
        s.run(simtest::head() + "begin loading T errorfiles T_e1, T_e2;\nend loading;\nlogoff;\n");
    EXPECT_EQ(r.returnCode, 0) << r.output;
    EXPECT_TRUE(r.contains("Total Inserts Applied = 3")) << r.output;
    EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM T"), "3");
    EXPECT_EQ(pausedCount(s), "0");
}

// Repeats and bad records at every place of a 64-row batch, with and
// without checkpoints: each row's verdict is the one that row by row
// inserts give (the first row of an ID is kept, an exact repeat is a
// duplicate, another row of a kept ID goes to the second error table).
TEST(Application, EveryVerdictIsTheRowByRowOne) {
    std::vector<std::string> records;
    std::map<int, std::string> kept;
    int duplicates = 0, taken = 0, bad = 0;
    auto add = [&](int id, const std::string& name) {
        records.push_back(row(id, name));
        const auto found = kept.find(id);
        if (found == kept.end())
            kept[id] = name;
        else if (found->second == name)
            ++duplicates;
        else
            ++taken;
    };
    for (int i = 1; i <= 140; ++i) {
        add(i, "n");
        if (i % 5 == 0) add(i, "n");          // the row again, at once
        if (i % 7 == 0) add(i - 3, "other");  // an ID of a row held back
        if (i % 16 == 15) add(i / 2, "n");    // a row stored long before
        if (i % 64 == 63) add(i - 1, "n");    // across a batch's end
        if (i % 11 == 0) {
            records.push_back("short");  // matches no layout
            ++bad;
        }
    }
    std::string expected;
    for (const auto& [id, name] : kept)
        expected += (expected.empty() ? "" : ",") + std::to_string(id) + ":" + name;
    for (const char* options : {"INDICATORS", "CHECKPOINT 6 INDICATORS"}) {
        Scratch s;
        s.writeRecords(records);
        const simtest::JobResult r = s.run(loadT(options));
        EXPECT_EQ(r.returnCode, 4) << options << r.output;
        EXPECT_TRUE(r.contains("Total Duplicate Rows = " + std::to_string(duplicates)))
            << options << r.output;
        EXPECT_TRUE(r.contains("Total Error Table 2 = " + std::to_string(taken)))
            << options << r.output;
        EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM T_e1"), std::to_string(bad)) << options;
        EXPECT_EQ(s.scalar("SELECT group_concat(ID || ':' || NAME, ',') FROM "
                           "(SELECT * FROM T ORDER BY ID)"),
                  expected)
            << options;
    }
}

// ---- ERRLIMIT --------------------------------------------------------------------

// The application phase puts the acquired rows in the target as they were
// acquired, with the target's unique index, load after load of the same
// table; a view of the target made by another tool stays working.
TEST(Application, TheTargetHoldsTheRowsAndItsIndexLoadAfterLoad) {
    for (const bool withView : {false, true}) {
        Scratch s;
        s.writeRecords(rows(1, 3));
        ASSERT_EQ(s.run(loadT()).returnCode, 0) << withView;
        if (withView) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(s.dbPath().c_str(), &db), SQLITE_OK);
            EXPECT_EQ(
                sqlite3_exec(db, "CREATE VIEW V AS SELECT ID FROM T", nullptr, nullptr, nullptr),
                SQLITE_OK);
            sqlite3_close(db);
        }
        // Emptied and loaded again, three times: the second row of ID 5
        // is refused by the unique index as every load sees it.
        for (int load = 1; load <= 3; ++load) {
            const std::string trace = std::to_string(withView) + "/" + std::to_string(load);
            std::vector<std::string> records = rows(4, 6);
            records.push_back(row(5, "other"));
            s.writeRecords(records);
            std::string script = loadT("INDICATORS", false);
            script.insert(script.find("set record"),
                          "DROP TABLE T_e1;\nDROP TABLE T_e2;\nDELETE FROM T;\n");
            const simtest::JobResult r = s.run(script);
            EXPECT_EQ(r.returnCode, 4) << trace << r.output;
            EXPECT_EQ(s.scalar("SELECT group_concat(ID || ':' || NAME, ',') FROM T"), "4:n,5:n,6:n")
                << trace;
            EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM T_e2"), "1") << trace;
            EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND "
                               "tbl_name = 'T' AND sql LIKE 'CREATE UNIQUE INDEX%'"),
                      "1")
                << trace;
            EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE "
                               "'%acquired%' AND type = 'table'"),
                      "0")
                << trace;
            if (withView) {
                EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM V"), "3") << trace;
            }
        }
    }
}

TEST(ErrorLimit, AcquisitionStopsOnceTheFirstErrorTableHoldsThatMany) {
    Scratch s;
    // NAME is VARCHAR(10) NOT NULL nowhere; a record of the wrong length is an error.
    s.writeRecords({row(1), "bad", "bad", row(2), "bad", row(3)});
    std::string script = loadT();
    script.insert(script.find("begin loading"), "ERRLIMIT 2;\n");
    const simtest::JobResult r = s.run(script);
    EXPECT_EQ(r.returnCode, 12) << r.output;
    EXPECT_TRUE(
        r.contains("error limit of 2 rows in the first error table is reached after 3 "
                   "records"))
        << r.output;
    EXPECT_EQ(r.closing(), "FastLoad Paused");
    EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM T_e1"), "2") << "kept to be looked at";
    EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM T"), "0");

    Scratch under;
    under.writeRecords({row(1), "bad", row(2)});
    std::string script2 = loadT();
    script2.insert(script2.find("begin loading"), "ERRLIMIT 2;\n");
    const simtest::JobResult fine = under.run(script2);
    EXPECT_EQ(fine.returnCode, 4) << fine.output;
    EXPECT_EQ(under.scalar("SELECT COUNT(*) FROM T"), "2");
}

// ---- character sets and truncation ----------------------------------------------

// A column without CHARACTER SET takes the user's default (LATIN unless the
// account was made otherwise); text a LATIN column cannot hold is 6706.
TEST(CharacterSets, TheUsersDefaultAndWhatLatinRefuses) {
    struct Case {
        const char* name;
        fastloadsim::CharacterSet userDefault;
        const char* column;
        const char* text;
        const char* stored;  // "" when the record goes to error table 1
    };
    const Case cases[] = {
        {"LATIN by default takes u-umlaut", fastloadsim::CharacterSet::latin, "VARCHAR(10)",
         "Gr\xC3\xBC\xC3\x9F"
         "e",
         "Gr\xC3\xBC\xC3\x9F"
         "e"},
        {"LATIN by default refuses the euro sign", fastloadsim::CharacterSet::latin, "VARCHAR(10)",
         "\xE2\x82\xAC"
         "5",
         ""},
        {"an explicit UNICODE column takes it", fastloadsim::CharacterSet::latin,
         "VARCHAR(10) CHARACTER SET UNICODE",
         "\xE2\x82\xAC"
         "5",
         "\xE2\x82\xAC"
         "5"},
        {"a UNICODE user's column takes it", fastloadsim::CharacterSet::unicode, "VARCHAR(10)",
         "\xE2\x82\xAC"
         "5",
         "\xE2\x82\xAC"
         "5"},
        {"a UNICODE user's LATIN column refuses it", fastloadsim::CharacterSet::unicode,
         "VARCHAR(10) CHARACTER SET LATIN",
         "\xE2\x82\xAC"
         "5",
         ""},
    };
    for (const Case& c : cases) {
        Scratch s;
        {
            fastloadsim::SqliteDatabase db;
            std::string error;
            ASSERT_TRUE(db.open(s.dbPath(), false, &error)) << error;
            fastloadsim::Accounts accounts(db);
            accounts.ensureTable();
            accounts.setDefaultCharacterSet(simtest::user, c.userDefault);
        }
        s.writeRecords({row(1, c.text)});
        std::string script = loadT();
        const std::string from = "NAME VARCHAR(10))";
        script.replace(script.find(from), from.size(), std::string("NAME ") + c.column + ")");
        const simtest::JobResult r = s.run(script);
        if (c.stored[0] != '\0') {
            EXPECT_EQ(r.returnCode, 0) << c.name << "\n" << r.output;
            EXPECT_EQ(s.scalar("SELECT NAME FROM T"), c.stored) << c.name;
        } else {
            EXPECT_EQ(r.returnCode, 4) << c.name << "\n" << r.output;
            EXPECT_EQ(s.scalar("SELECT ErrorCode || ' ' || ErrorFieldName FROM T_e1"), "6706 NAME")
                << c.name;
        }
    }
}

TEST(CharacterSets, AddUserTakesTheDefault) {
    Scratch s;
    const QString db = QString::fromStdString(s.path("users.db"));
    ASSERT_EQ(
        simtest::program({"--db", db, "--add-user", "uni", "--default-character-set", "unicode"},
                         "Pass_1\n")
            .exitCode,
        0);
    ASSERT_EQ(simtest::program({"--db", db, "--add-user", "lat"}, "Pass_1\n").exitCode, 0);
    EXPECT_EQ(simtest::program({"--db", db, "--add-user", "x", "--default-character-set", "EBCDIC"},
                               "Pass_1\n")
                  .exitCode,
              12);
    const QStringList job = {"-i", "UTF8", "-c", "UTF8", "--db", db};
    ASSERT_EQ(
        simtest::program(job, "logon t/uni,Pass_1;\nCREATE TABLE ta (x VARCHAR(3));\n").exitCode,
        0);
    ASSERT_EQ(
        simtest::program(job, "logon t/lat,Pass_1;\nCREATE TABLE tb (x VARCHAR(3));\n").exitCode,
        0);
    fastloadsim::SqliteDatabase handle;
    std::string error;
    ASSERT_TRUE(handle.open(db.toStdString(), false, &error)) << error;
    fastloadsim::PreparedStatement q = handle.prepare(
        "SELECT group_concat(sqlite_name || '=' || character_set) FROM (SELECT * FROM "
        "fastload_sim_columns ORDER BY sqlite_name)");
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.columnText(0), "ta=UNICODE,tb=LATIN");
}

// A Teradata-mode session cuts text to its column without a word.
TEST(Truncation, TextLongerThanItsColumnIsCut) {
    Scratch s;
    s.writeRecords({row(1, "abcdefghij")});
    std::string script = loadT();
    const std::string from = "NAME VARCHAR(10))";
    script.replace(script.find(from), from.size(), "NAME VARCHAR(4))");
    const simtest::JobResult r = s.run(script);
    EXPECT_EQ(r.returnCode, 0) << r.output;
    EXPECT_EQ(s.scalar("SELECT NAME FROM T"), "abcd");
}

// ---- smaller rules ------------------------------------------------------------------

TEST(Statements, RefusedAsTeradataRefusesThem) {
    struct Case {
        const char* name;
        std::string body;
        int returnCode;
        const char* message;
    };
    const std::string define = "define a (INTEGER) inmod=" + simtest::fakeInmod() + ";\n";
    const Case cases[] = {
        {"a reserved word as a table name", "CREATE TABLE select (a INT);\n", 8,
         "RDBMS error 3707: Syntax error: 'select' is a reserved word"},
        {"a reserved word as a table name of DROP", "DROP TABLE user;\n", 8, "RDBMS error 3707"},
        {"a reserved word in quotes is a name", "CREATE TABLE \"select\" (a INT);\n", 0,
         "Table 'select' has been created"},
        {"SET RECORD twice", "set record formatted;\nset record formatted;\n", 8,
         "SET RECORD was given before"},
        {"SET RECORD before DEFINE", "set record formatted;\n" + define, 0,
         "Definition of 1 fields"},
    };
    for (const Case& c : cases) {
        Scratch s;
        s.writeRecords({});
        const simtest::JobResult r = s.run(simtest::head() + c.body + "logoff;\n");
        EXPECT_EQ(r.returnCode, c.returnCode) << c.name << "\n" << r.output;
        EXPECT_TRUE(r.contains(c.message)) << c.name << "\n" << r.output;
    }
    Scratch s;
    s.writeRecords({});
    const simtest::JobResult late =
        s.run(simtest::head() + define + "set record formatted;\nlogoff;\n");
    EXPECT_EQ(late.returnCode, 8) << late.output;
    EXPECT_TRUE(late.contains("SET RECORD must come before DEFINE")) << late.output;
}

}  // namespace
