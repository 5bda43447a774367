// Whole jobs in this process: the fake input module feeds records, the
// results are read back from the SQLite file with SQL.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fastload-sim/tests/case_name.h"
#include "fastload-sim/tests/sim_test_support.h"

using simtest::Record;
using simtest::Scratch;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// ID is both NOT NULL and the unique key, so one table serves both error tables: a null ID is
// refused with 2689, and a second row with the same ID lands in the second error table. The text
// ends in a semicolon and a line break because salesLoad() splices it between other statements.
const std::string salesTable =
    "CREATE MULTISET TABLE SALES, NO FALLBACK (ID INTEGER NOT NULL, QTY SMALLINT, PRICE FLOAT,\n"
    "  NAME VARCHAR(20) CHARACTER SET UNICODE, CODE CHAR(4), AMOUNT DECIMAL(8,2)) UNIQUE PRIMARY "
    "INDEX (ID);\n";

// The options go in after the error table names and need INDICATORS, since sale() builds records
// that carry indicator bits. Tests cut this script at "set record" and at "end loading;", so those
// words have to stay as they are.
std::string salesLoad(const std::string& options = "NODROP INDICATORS") {
    // Dropping the error tables and the target first lets a test run the script again on the same
    // database. On a new database the three DROPs find nothing, which leaves the return code at 0.
    return "DROP TABLE SALES_e1;\nDROP TABLE SALES_e2;\nDROP TABLE SALES;\n" + salesTable +
           "set record formatted trim trailing;\n"
           "define C1(INTEGER),C2(SMALLINT),C3(FLOAT),C4(CHAR(20)),C5(CHAR(4)),C6(CHAR(8)) inmod=" +
           simtest::fakeInmod() + ";\nbegin loading SALES errorfiles SALES_e1, SALES_e2 " +
           options +
           ";\ninsert into SALES (\"ID\",\"QTY\",\"PRICE\",\"NAME\",\"CODE\",\"AMOUNT\") values "
           "(:C1,:C2,:C3,:C4,:C5,:C6);\nend loading;\nlogoff;\n";
}

// The widths have to follow the DEFINE in salesLoad(): 4 + 2 + 8 + 20 + 4 + 8 = 46 bytes of
// fields, behind one byte of indicators. The amount travels as CHAR(8) text, so a test can send
// one that is no number or does not fit.
Record sale(int id, int qty, double price, const std::string& name, const std::string& code,
            const std::string& amount) {
    Record r(6);
    r.integer(id, 4).integer(qty, 2).real(price).text(name, 20).text(code, 4).text(amount, 8);
    return r;
}

TEST(Load, RowsWithNullsUtf8AndTrimmedText) {
    Scratch s;
    Record nulls(6);
    nulls.integer(2, 4).null(2).null(8).null(20).null(4).null(8);
    // The name is split before the "e" because a hex escape takes in each hex digit that follows,
    // and \x9Fe would be read as one escape. Its UTF-8 form is 15 bytes long and so fits the 20
    // byte field.
    s.writeRecords(
        {sale(1, 5, 9.5, "plain", "12", "12.5"), nulls,
         sale(3, -7, -0.25,
              "Gr\xC3\xBC\xC3\x9F"
              "e, \xE6\x9D\xB1\xE4\xBA\xAC",
              "0.5", "-0.004"),
         sale(4, 2, 1e3, "", "1", "  3 "),
         sale(5, 0, -std::numeric_limits<double>::infinity(), "minus infinity", "1", "0")});
    // NODROP is left out here, so that END LOADING removes the two empty error tables, which the
    // checks further down look for.
    const simtest::JobResult r = s.run(simtest::head() + salesLoad("INDICATORS"));
    ASSERT_EQ(r.returnCode, 0) << r.output;
    // CODE is blank-padded to its four characters, so "12" comes back as "12" and two blanks.
    // AMOUNT is brought to two decimals: "12.5" gives 12.50, "  3 " gives 3.00, and -0.004 rounds
    // to 0.00 without a minus sign.
    const Rows expected = {
        {"1", "5", "9.5", "plain", "12  ", "12.50"},
        {"2", "NULL", "NULL", "NULL", "NULL", "NULL"},
        {"3", "-7", "-0.25",
         "Gr\xC3\xBC\xC3\x9F"
         "e, \xE6\x9D\xB1\xE4\xBA\xAC",
         "0.5 ", "0.00"},
        {"4", "2", "1000.0", "", "1   ", "3.00"},
        {"5", "0", "-Inf", "minus infinity", "1   ", "0.00"},
    };
    EXPECT_EQ(s.query("SELECT ID, QTY, PRICE, NAME, CODE, AMOUNT FROM SALES ORDER BY ID"),
              expected);
    EXPECT_EQ(s.scalar("SELECT typeof(AMOUNT) FROM SALES WHERE ID = 1"), "text")
        << "exact, not binary64";
    EXPECT_EQ(s.scalar("SELECT typeof(NAME) FROM SALES WHERE ID = 4"), "text")
        << "empty text is not NULL";
    EXPECT_EQ(s.scalar("SELECT typeof(PRICE) || ' ' || (PRICE < -1e308) FROM SALES WHERE ID = 5"),
              "real 1")
        << "an infinity is kept as one";
    EXPECT_TRUE(r.contains("Total Records Read = 5")) << r.output;
    EXPECT_TRUE(r.contains("Total Error Table 1 = 0  ---- Table has been dropped"));
    EXPECT_TRUE(r.contains("Total Inserts Applied = 5"));
    EXPECT_TRUE(r.contains("Highest return code encountered = '0'."));
    // Empty error tables go without NODROP.
    EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'SALES_e%'"), "0");
    EXPECT_EQ(
        s.scalar("SELECT COUNT(*) FROM fastload_sim_tables WHERE sqlite_name LIKE 'SALES_e%'"),
        "0");
    // The declared type is kept by name in the column list, as SQLite itself stores the value only
    // as an integer.
    EXPECT_EQ(s.scalar("SELECT type FROM fastload_sim_columns WHERE sqlite_name = 'SALES' AND "
                       "column_name = 'QTY'"),
              "SMALLINT");
}

// Ten fields: two indicator bytes, fed to the columns in another order
// than they come, numbers read straight from the record beside numbers that
// go through their converters; each record's value or first error is the one
// the converters give, and a record of another length or with an indicator
// bit of no field is refused whole.
TEST(Load, TenFieldsInAnotherOrderThanTheirColumns) {
    Scratch s;
    auto record = [](Record r) { return r.bytes(); };
    // The first four values sit at or near the edge of what their types or a double can hold.
    // 9007199254740993 is 2^53 + 1, which binary64 cannot hold, so a detour through a double would
    // show as ...992. Only F6 and F9 vary, because the SMALLINT column E and the NOT NULL column B
    // that they feed are where the failures are provoked.
    auto full = [](int64_t f6, double f9) {
        Record r(10);
        r.integer(-128, 1)
            .integer(-32768, 2)
            .integer(2147483647, 4)
            .integer(9007199254740993LL, 8)
            .real(2.5)
            .integer(f6, 4)
            .integer(7, 4)
            .integer(8, 4)
            .real(f9)
            .integer(10, 4);
        return r.bytes();
    };
    // F6 and F10 feed the columns E and A, which both accept NULL, so this record is loaded.
    Record nulls(10);
    nulls.integer(1, 1)
        .integer(2, 2)
        .integer(3, 4)
        .integer(4, 8)
        .real(5)
        .null(4)
        .integer(7, 4)
        .integer(8, 4)
        .real(9)
        .null(4);
    // F9 feeds B, the one NOT NULL column, so this null is refused with 2689 under the name of the
    // field, not of the column.
    Record nullIntoNotNull(10);
    nullIntoNotNull.integer(1, 1)
        .integer(2, 2)
        .integer(3, 4)
        .integer(4, 8)
        .real(5)
        .integer(6, 4)
        .integer(7, 4)
        .integer(8, 4)
        .null(8)
        .integer(10, 4);
    // Fields 9 and 10 own the bits 0x80 and 0x40 of the second indicator byte. The record keeps
    // its proper length, so only the check of the unused bits can refuse it.
    std::string strayBit = full(6, 9);
    strayBit[1] = static_cast<char>(strayBit[1] | 0x20);  // the bit of an eleventh field
    // The fields take 47 bytes and the indicators 2, so a full record has 49 bytes and this one
    // 48.
    const std::string shortRecord = full(6, 9).substr(1);
    // Two of the seven records load, the first and the second. The other five fail in the order of
    // the expected error rows: a null, 70000 for a SMALLINT that ends at 32767, a NaN, a stray bit
    // and a wrong length.
    s.writeRecords({full(300, -0.5), record(nulls), record(nullIntoNotNull), full(70000, 1),
                    full(6, std::numeric_limits<double>::quiet_NaN()), strayBit, shortRecord});
    const simtest::JobResult r = s.run(
        simtest::head() +
        "CREATE MULTISET TABLE W (A INTEGER, B FLOAT NOT NULL, C INTEGER, D FLOAT, E SMALLINT, "
        "G FLOAT, H BIGINT, I BIGINT, J INTEGER, K BIGINT) NO PRIMARY INDEX;\n"
        "define F1(BYTEINT),F2(SMALLINT),F3(INTEGER),F4(BIGINT),F5(FLOAT),F6(INTEGER),"
        "F7(INTEGER),F8(INTEGER),F9(FLOAT),F10(INTEGER) inmod=" +
        simtest::fakeInmod() +
        ";\nbegin loading W errorfiles W_e1, W_e2 INDICATORS;\n"
        "insert into W (K, J, I, H, G, E, D, C, B, A) values "
        "(:F1, :F2, :F3, :F4, :F5, :F6, :F7, :F8, :F9, :F10);\nend loading;\nlogoff;\n");
    EXPECT_EQ(r.returnCode, 4) << r.output;
    // The SELECT lists the columns from A to K while the INSERT names them from K to A, so these
    // rows read from F10 back to F1. F7 is an INTEGER field for the FLOAT column D, which is why
    // its 7 comes back as 7.0.
    const Rows expected = {
        {"10", "-0.5", "8", "7.0", "300", "2.5", "9007199254740993", "2147483647", "-32768",
         "-128"},
        {"NULL", "9.0", "8", "7.0", "NULL", "5.0", "4", "3", "2", "1"},
    };
    EXPECT_EQ(s.query("SELECT A, B, C, D, E, G, H, I, J, K FROM W ORDER BY rowid"), expected);
    // A record refused for its layout has no field to blame, so the 2673 rows hold NULL as the
    // field name.
    const Rows errors = {
        {"2689", "F9"}, {"2616", "F6"}, {"2679", "F9"}, {"2673", "NULL"}, {"2673", "NULL"}};
    EXPECT_EQ(s.query("SELECT ErrorCode, ErrorFieldName FROM W_e1 ORDER BY rowid"), errors);
}

// Eight records meet the different fates a record can have here, and the test follows them through
// the tables, the printed totals and the events. The numbers have to add up: 5 in the first error
// table, 1 in the second, 1 duplicate row and 1 insert make 8.
TEST(Load, BothErrorTablesDuplicatesAndCountsInEveryEvent) {
    Scratch s;
    Record nullKey(6);
    nullKey.null(4).integer(1, 2).real(1).text("n", 20).text("1", 4).text("1", 8);
    const std::string shortRecord = std::string(sale(9, 1, 1, "x", "1", "1")).substr(1);
    // The expected error rows refer to this list by position (2, 3, 4 and 7), so a record put in
    // between shifts them. The amount 1234567 fails because DECIMAL(8,2) leaves six digits before
    // the point.
    const std::vector<std::string> records = {
        sale(1, 5, 9.5, "one", "12", "1"),
        shortRecord,                               // 2673: one byte short
        sale(2, 1, 1, "bad amount", "1", "12a"),   // 2679 in C6
        sale(3, 1, 1, "too big", "1", "1234567"),  // 2616 in C6
        nullKey,                                   // 2689 in C1
        sale(1, 5, 9.5, "one", "12", "1"),         // the whole row again
        sale(1, 6, 9.5, "one again", "12", "1"),   // the key again
        sale(4, 1, std::numeric_limits<double>::quiet_NaN(), "nan", "1", "1"),  // 2679 in C3
    };
    s.writeRecords(records);
    const simtest::JobResult r = s.run(simtest::head() + salesLoad());
    ASSERT_EQ(r.returnCode, 4) << r.output;
    EXPECT_EQ(s.query("SELECT ID, NAME FROM SALES"), (Rows{{"1", "one"}}));

    // Gives bytes the form in which query() returns DataParcel. The loop variable is unsigned
    // because a negative char would be widened with its sign, and a byte such as 0xE6 would print
    // as FFFFFFE6 instead of E6. The buffer holds two digits and the closing zero.
    auto hex = [](const std::string& bytes) {
        std::string out;
        char b[3];
        for (unsigned char c : bytes) {
            std::snprintf(b, sizeof b, "%02X", c);
            out += b;
        }
        return out;
    };
    // The first error table keeps each refused record byte for byte as it was read, indicators
    // included, in the order of reading.
    const Rows errors = {{"2673", "NULL", hex(shortRecord)},
                         {"2679", "C6", hex(records[2])},
                         {"2616", "C6", hex(records[3])},
                         {"2689", "C1", hex(records[4])},
                         {"2679", "C3", hex(records[7])}};
    EXPECT_EQ(s.query("SELECT ErrorCode, ErrorFieldName, DataParcel FROM SALES_e1 ORDER BY rowid"),
              errors);
    // The second error table holds converted columns instead of raw bytes. The exact repeat of row
    // 1 is not in it, since a whole-row duplicate is only counted.
    EXPECT_EQ(s.query("SELECT ID, QTY, NAME FROM SALES_e2"), (Rows{{"1", "6", "one again"}}));

    EXPECT_TRUE(r.contains("Total Records Read = 8")) << r.output;
    EXPECT_TRUE(r.contains("Total Error Table 1 = 5  ---- Table was not dropped"));
    EXPECT_TRUE(r.contains("Total Error Table 2 = 1  ---- Table was not dropped"));
    EXPECT_TRUE(r.contains("Total Inserts Applied = 1"));
    EXPECT_TRUE(r.contains("Total Duplicate Rows = 1"));
    EXPECT_TRUE(r.contains("Highest return code encountered = '4'."));

    const std::string inmod = simtest::fakeInmod();
    // The whole trace is compared, so order matters as much as content. In "notify 4 8 0 1 7" the
    // 8 records split into the short one and 7 others; records that fail conversion stay among the
    // 7. The later events carry 1 insert, 5 and 1 error rows, and return code 4.
    std::string expected = "notify 0 records.bin\n";
    expected += "notify 1 " + inmod + "\nnotify 2 SALES\ninmod 0\n";
    // The call "inmod 0" already delivers the first record. Seven of these eight calls bring the
    // rest, and the eighth learns that the input has ended.
    for (int i = 0; i < 8; ++i) expected += "inmod 1\n";
    expected +=
        "notify 4 8 0 1 7\nnotify 5\nnotify 6 1\nnotify 7 5\nnotify 8 1\ninmod 5\nnotify 12 4\n";
    EXPECT_EQ(s.events(), expected);
}

// The same four rows, 1x, 1y, 1x again and 1X, go into tables that differ in their index. A
// whole-row duplicate is dropped and counted where there is a primary index, while a repeated
// unique value in a different row goes to the second error table.
TEST(Load, DuplicateRowsByIndexKind) {
    Scratch s;
    Record a(2), b(2), c(2);
    a.integer(1, 4).text("x", 3);
    b.integer(1, 4).text("y", 3);
    c.integer(1, 4).text("X", 3);
    s.writeRecords({a, b, a, c});
    struct Case {
        const char* table;
        const char* expectedRows;
        const char* duplicates;
        const char* errorTable2;
    };
    // In the first table 1X stays beside 1x, although V is not CASESPECIFIC: rows are compared
    // with their case. Without a primary index nothing is compared, so all four rows stay. With V
    // as the unique key, the second 1x is a duplicate row and 1X a repeated value, unless
    // CASESPECIFIC makes X a value of its own.
    for (const Case& k :
         {Case{"CREATE TABLE T (K INTEGER, V VARCHAR(3)) PRIMARY INDEX (K);", "1x,1y,1X", "1", "0"},
          Case{"CREATE TABLE T (K INTEGER, V VARCHAR(3)) NO PRIMARY INDEX;", "1x,1y,1x,1X", "0",
               "0"},
          // NOT CASESPECIFIC: X and x are one index value.
          Case{"CREATE TABLE T (K INTEGER, V VARCHAR(3)) UNIQUE PRIMARY INDEX (V);", "1x,1y", "1",
               "1"},
          Case{"CREATE TABLE T (K INTEGER, V VARCHAR(3) CASESPECIFIC) UNIQUE PRIMARY INDEX (V);",
               "1x,1y,1X", "1", "0"}}) {
        const std::string script =
            simtest::head() + "DROP TABLE T;\n" + k.table +
            "\ndefine F1(INTEGER), F2(CHAR(3)) inmod=" + simtest::fakeInmod() +
            ";\nbegin loading T errorfiles T_1, T_2 indicators;\n"
            "insert into T values (:F1, :F2);\nend loading;\n";
        const simtest::JobResult r = s.run(script);
        // The case that leaves a row in the second error table may end with 4, the others with
        // less, so the check sets only the upper limit.
        EXPECT_LE(r.returnCode, 4) << k.table << "\n" << r.output;
        std::string rows;
        for (const auto& row : s.query("SELECT K, V FROM T ORDER BY rowid"))
            rows += (rows.empty() ? "" : ",") + row[0] + row[1];
        EXPECT_EQ(rows, k.expectedRows) << k.table;
        EXPECT_TRUE(r.contains(std::string("Total Duplicate Rows = ") + k.duplicates))
            << k.table << r.output;
        EXPECT_TRUE(r.contains(std::string("Total Error Table 2 = ") + k.errorTable2))
            << k.table << r.output;
        // An error table with rows in it outlives END LOADING, and BEGIN LOADING refuses names
        // that are taken. Without these DROPs the case after the third would fail. T itself is
        // dropped by the next script.
        s.run(simtest::head() + "DROP TABLE T_2;\nDROP TABLE T_1;\n");
    }
}

// Every statement is done as it runs: a job that fails after its DROP TABLE
// has dropped the table, and one that fails after BEGIN LOADING leaves the
// new table paused, its acquired rows not in it. Each job here starts with
// the DROP TABLEs of the error tables and the target, which also end the
// pause that the job before left.
TEST(Load, AFailedJobLeavesWhatItsStatementsDid) {
    Scratch s;
    // These two rows give SALES a content that the later jobs must remove. A count of 0 afterwards
    // shows that the DROP TABLE of the failed job took effect.
    s.writeRecords({sale(1, 5, 9.5, "first", "12", "1"), sale(2, 5, 9.5, "second", "12", "1")});
    ASSERT_EQ(s.run(simtest::head() + salesLoad()).returnCode, 0);

    struct Case {
        const char* name;
        std::vector<std::string> records;
        std::string script;
        int returnCode;
        const char* message;
        bool paused;
    };
    const std::string load = salesLoad();
    // The cut also takes away the LOGOFF, so the script simply stops after its INSERT.
    const std::string noEnd = load.substr(0, load.find("end loading;"));
    // The order of the cases matters. The second and third each start with the pause that the case
    // before left, and the third expects none at its end, which shows that the DROP TABLEs cleared
    // it. Its script stops before "set record", so it fails outside a load and is terminated, not
    // paused. A failing input module gives 12, a script error 8.
    const Case cases[] = {
        {"input module fails",
         {sale(7, 1, 1, "x", "1", "1"), Scratch::failRecord()},
         load,
         12,
         "The input module returned status 9 after 1 records",
         true},
        {"no END LOADING", {sale(7, 1, 1, "x", "1", "1")}, noEnd, 8, "without END LOADING", true},
        {"error after the DDL",
         {},
         load.substr(0, load.find("set record")) + "DELETE FROM nothere;\n",
         8,
         "Object 'nothere' does not exist",
         false},
    };
    for (const Case& c : cases) {
        s.writeRecords(c.records);
        const simtest::JobResult r = s.run(simtest::head() + c.script);
        EXPECT_EQ(r.returnCode, c.returnCode) << c.name << "\n" << r.output;
        EXPECT_TRUE(r.contains(c.message)) << c.name << "\n" << r.output;
        EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM SALES"), "0") << c.name;
        EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM fastload_sim_paused WHERE sqlite_name = 'SALES'"),
                  c.paused ? "1" : "0")
            << c.name;
        EXPECT_EQ(r.closing(), c.paused ? "FastLoad Paused" : "FastLoad Terminated") << c.name;
    }
}

// The second argument of run() asks for a dry run. Conversion and counting go on as usual, so the
// bad amount still gives return code 4 and the totals count one insert, yet neither the target nor
// its error tables exist in the database afterwards.
TEST(Load, DiscardChecksEveryRecordAndStoresNothing) {
    Scratch s;
    s.writeRecords({sale(1, 5, 9.5, "one", "12", "1"), sale(2, 1, 1, "bad", "1", "x")});
    const simtest::JobResult r = s.run(simtest::head() + salesLoad(), true);
    EXPECT_EQ(r.returnCode, 4) << r.output;
    EXPECT_TRUE(r.contains("Total Error Table 1 = 1")) << r.output;
    EXPECT_TRUE(r.contains("Total Inserts Applied = 1"));
    EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'SALES%'"), "0");
}

TEST(Load, CheckpointsCallTheInputModuleAndTheNotifyExit) {
    Scratch s;
    std::vector<std::string> records;
    for (int i = 1; i <= 5; ++i) records.push_back(sale(i, 1, 1, "n", "1", "1"));
    s.writeRecords(records);
    const simtest::JobResult r = s.run(simtest::head() + salesLoad("INDICATORS CHECKPOINT 2"));
    ASSERT_EQ(r.returnCode, 0) << r.output;
    const std::string events = s.events();
    // Takes the trace from the first call of the input module up to the end of phase 1, so that
    // the events around it cannot disturb the comparison.
    const std::string phase =
        events.substr(events.find("inmod 0"), events.find("notify 4") - events.find("inmod 0"));
    // "inmod 0" and "inmod 1" bring two records, then "inmod 3" tells the module of the checkpoint
    // before the exit hears of it with the count 2. The same follows after record 4. The fifth
    // record does not fill another interval, so the end of input brings no third checkpoint.
    EXPECT_EQ(phase,
              "inmod 0\ninmod 1\ninmod 3\nnotify 3 2\ninmod 1\ninmod 1\ninmod 3\nnotify 3 4\n"
              "inmod 1\ninmod 1\n")
        << events;
}

// EXIT sends the classic events with 4-byte counts; EXIT64, and EXITEON which
// implies it, send checkpoint, phase 1 end and phase 2 end as the events 13,
// 14 and 15 with 8-byte counts. The fake exit decodes the published bytes.
TEST(Load, TheExitKeyWordChoosesTheWidthOfTheCounts) {
    struct Case {
        const char* keyWord;
        const char* checkpoint;
        const char* phase1End;
        const char* phase2End;
    };
    // Three records with CHECKPOINT 2 give one checkpoint, at 2. The third amount does not fit its
    // column, so phase 2 ends with 2 rows and event 7 reports 1 error. Events 0, 1, 2, 5, 7, 8 and
    // 12 keep their numbers under the three key words.
    for (const Case& c : {Case{"EXIT", "notify 3 2", "notify 4 3 0 0 3", "notify 6 2"},
                          Case{"EXIT64", "notify 13 2", "notify 14 3 0 0 3", "notify 15 2"},
                          Case{"EXITEON", "notify 13 2", "notify 14 3 0 0 3", "notify 15 2"}}) {
        Scratch s;
        s.writeRecords({sale(1, 1, 1, "a", "1", "1"), sale(2, 1, 1, "b", "1", "1"),
                        sale(3, 1, 1, "c", "1", "1234567")});
        std::string script = simtest::head() + salesLoad("INDICATORS CHECKPOINT 2");
        // The 10 characters are "HIGH EXIT " with its closing blank. The text comes from head();
        // if it were worded differently, find() would return npos and replace() would throw.
        script.replace(script.find("HIGH EXIT "), 10, std::string("HIGH ") + c.keyWord + " ");
        const simtest::JobResult r = s.run(script);
        ASSERT_EQ(r.returnCode, 4) << c.keyWord << r.output;
        const std::string inmod = simtest::fakeInmod();
        const std::string expected = "notify 0 records.bin\nnotify 1 " + inmod +
                                     "\nnotify 2 SALES\ninmod 0\ninmod 1\ninmod 3\n" +
                                     c.checkpoint + "\ninmod 1\ninmod 1\n" + c.phase1End +
                                     "\nnotify 5\n" + c.phase2End +
                                     "\nnotify 7 1\nnotify 8 0\ninmod 5\nnotify 12 4\n";
        EXPECT_EQ(s.events(), expected) << c.keyWord;
    }
}

// At level LOW the exit hears only of the start and the end, events 0 and 12. The calls of the
// input module do not depend on the level.
TEST(Load, NotifyLevelsChooseTheirEvents) {
    Scratch s;
    s.writeRecords({sale(1, 5, 9.5, "one", "12", "1")});
    std::string script = simtest::head() + salesLoad();
    script.replace(script.find("NOTIFY HIGH"), 11, "NOTIFY LOW");
    ASSERT_EQ(s.run(script).returnCode, 0);
    EXPECT_EQ(s.events(),
              "notify 0 records.bin\ninmod 0\ninmod 1\ninmod 5\n"
              "notify 12 0\n");
}

// One script body that runs between head(), which logs on and gives the NOTIFY, and a closing
// LOGOFF. A body that contains LOGON or NOTIFY is therefore the second one of its job.
struct StatementCase {
    const char* name;
    std::string body;
    int returnCode;
    const char* message;
    // What a failed job leaves: the statements before the failing one stay
    // done (tables in name order), and a load past BEGIN LOADING is paused.
    const char* tablesLeft = "";
    // True for a row whose BEGIN LOADING succeeds before a later statement fails. A BEGIN LOADING
    // that is itself refused, as for a taken error table name, leaves no pause.
    bool paused = false;
};

// It has to stand before statementCases: objects at namespace scope in one file are initialised in
// the order of their definition, and the table builds its scripts from this string.
const std::string inmodPath = simtest::fakeInmod();

// Where the failure comes after BEGIN LOADING, the tables left include e1 and e2, because that
// statement creates them. Names are compared without case, so T collides with t. The names of 129
// characters are one longer than the 128 that Teradata allows.
const StatementCase statementCases[] = {
    {"DROP of a missing table goes on",
     "DROP TABLE nothere;\nDATABASE d1;\nCREATE TABLE t (a INT);\n", 0,
     "RDBMS error 3807: Object 'nothere' does not exist."},
    {"CREATE of an existing table", "CREATE TABLE t (a INT);\nCREATE TABLE T (b INT);\n", 8,
     "RDBMS error 3803: Table 'T' already exists.", "t"},
    {"CREATE over a SQLite table of someone else", "CREATE TABLE fastload_sim_accounts (a INT);\n",
     8, "RDBMS error 3803"},
    {"DROP never touches a table of someone else", "DROP TABLE fastload_sim_accounts;\n", 0,
     "RDBMS error 3807"},
    {"BEGIN LOADING of a missing table", "begin loading nothere errorfiles e1, e2;\n", 8,
     "RDBMS error 3807"},
    {"error table names taken",
     "CREATE TABLE t (a INT);\nCREATE TABLE e1 (a INT);\nbegin loading t errorfiles e1, e2;\n", 8,
     "Table 'e1' already exists", "e1,t"},
    {"INSERT of an unknown column",
     "CREATE TABLE t (a INT);\ndefine f (INTEGER) inmod=" + inmodPath +
         ";\nbegin loading t errorfiles e1, e2;\ninsert into t (b) values (:f);\n",
     8, "RDBMS error 3810: Column 'b' does not exist.", "e1,e2,t", true},
    {"INSERT leaving out a NOT NULL column",
     "CREATE TABLE t (a INT, b INT NOT NULL);\ndefine f (INTEGER) inmod=" + inmodPath +
         ";\nbegin loading t errorfiles e1, e2;\ninsert into t (a) values (:f);\n",
     8, "RDBMS error 3811: Column 'b' is NOT NULL.", "e1,e2,t", true},
    {"INSERT of an undefined field",
     "CREATE TABLE t (a INT);\ndefine f (INTEGER) inmod=" + inmodPath +
         ";\nbegin loading t errorfiles e1, e2;\ninsert into t (a) values (:g);\n",
     8, "The field :g is not defined", "e1,e2,t", true},
    {"INSERT before BEGIN LOADING", "insert into t values (:f);\n", 8,
     "INSERT before BEGIN LOADING"},
    {"INSERT into another table",
     "CREATE TABLE t (a INT);\nCREATE TABLE u (a INT);\ndefine f (INTEGER) inmod=" + inmodPath +
         ";\nbegin loading t errorfiles e1, e2;\ninsert into u values (:f);\n",
     8, "INSERT names 'u' but BEGIN LOADING 't'", "e1,e2,t,u", true},
    {"INSERT without INMOD",
     "CREATE TABLE t (a INT);\ndefine f (INTEGER);\nbegin loading t errorfiles e1, e2;\ninsert "
     "into t values (:f);\n",
     8, "INMOD=path is missing", "e1,e2,t", true},
    {"an input module that is no library",
     "CREATE TABLE t (a INT);\ndefine f (INTEGER) inmod=/nonexistent/lib.dll;\nbegin loading t "
     "errorfiles e1, "
     "e2;\ninsert into t values (:f);\n",
     12, "Cannot load the input module '/nonexistent/lib.dll'", "e1,e2,t", true},
    {"a second BEGIN LOADING",
     "CREATE TABLE t (a INT);\nbegin loading t errorfiles e1, e2;\nbegin loading t errorfiles e3, "
     "e4;\n",
     8, "one BEGIN LOADING only", "e1,e2,t", true},
    {"SESSIONS after LOGON", "sessions 4;\n", 8, "SESSIONS must come before LOGON"},
    {"a second LOGON", "logon a/b,c;\n", 8, "LOGON was given before"},
    {"a second NOTIFY", "NOTIFY OFF;\n", 8, "NOTIFY was given before"},
    {"a table name reserved by SQLite", "CREATE TABLE sqlite_x (a INT);\n", 8,
     "reserved by SQLite"},
    {"a column name of 129 characters",
     "CREATE TABLE t (a INT, " + std::string(129, 'c') + " INT);\n", 8,
     "RDBMS error 3737: The column name 'ccc"},
    {"a table name of 129 characters", "DROP TABLE " + std::string(129, 't') + ";\n", 8,
     "RDBMS error 3737: The table name"},
    {"an error table name of 129 characters",
     "CREATE TABLE t (a INT);\nbegin loading t errorfiles " + std::string(129, 'e') + ", e2;\n", 8,
     "RDBMS error 3737: The error table name", "t"},
    {"a database name of 129 characters", "DATABASE " + std::string(129, 'd') + ";\n", 8,
     "RDBMS error 3737: The database name"},
    {"a FLOAT field into a DATE column",
     "CREATE TABLE t (a DATE);\ndefine f (FLOAT) inmod=" + inmodPath +
         ";\nbegin loading t errorfiles e1, e2;\ninsert into t values (:f);\n",
     8, "The field :f (FLOAT) cannot be loaded into the DATE column 'a'", "e1,e2,t", true},
    {"a FORMAT for a number column",
     "CREATE TABLE t (a INT);\ndefine f (CHAR(4)) inmod=" + inmodPath +
         ";\nbegin loading t errorfiles e1, e2;\ninsert into t values (:f (FORMAT 'YYYY'));\n",
     8, "applies to DATE, TIME and TIMESTAMP columns only", "e1,e2,t", true},
    {"a FORMAT given for another type",
     "CREATE TABLE t (a TIMESTAMP(0));\ndefine f (CHAR(19)) inmod=" + inmodPath +
         ";\nbegin loading t errorfiles e1, e2;\ninsert into t values (:f (DATE, FORMAT "
         "'YYYY-MM-DD'));\n",
     8, "given as DATE but the column 'a' is TIMESTAMP(0)", "e1,e2,t", true},
    {"a FORMAT that cannot serve its column",
     "CREATE TABLE t (a DATE);\ndefine f (CHAR(8)) inmod=" + inmodPath +
         ";\nbegin loading t errorfiles e1, e2;\ninsert into t values (:f (FORMAT 'HH:MI:SS'));\n",
     8, "needs YYYY, MM (or MMM) and DD", "e1,e2,t", true},
};

class StatementErrors : public ::testing::TestWithParam<StatementCase> {};

TEST_P(StatementErrors, ReportAndReturnCode) {
    Scratch s;
    s.writeRecords({});
    const simtest::JobResult r = s.run(simtest::head() + GetParam().body + "logoff;\n");
    EXPECT_EQ(r.returnCode, GetParam().returnCode) << r.output;
    EXPECT_TRUE(r.contains(GetParam().message)) << r.output;
    // Rows that end with 0 are left out, because one of them creates a table that its tablesLeft
    // does not name.
    if (GetParam().returnCode >= 8) {
        // group_concat gives NULL over no rows, so COALESCE turns that into the empty text that
        // tablesLeft has by default. The inner SELECT sorts the names for the comparison.
        EXPECT_EQ(s.scalar("SELECT COALESCE(group_concat(sqlite_name), '') FROM (SELECT "
                           "sqlite_name FROM fastload_sim_tables ORDER BY sqlite_name)"),
                  GetParam().tablesLeft);
        EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM fastload_sim_paused"),
                  GetParam().paused ? "1" : "0");
        EXPECT_EQ(r.closing(),
                  std::string(GetParam().paused ? "FastLoad Paused" : "FastLoad Terminated"))
            << r.output;
        // A failed job still sends event 12, with its return code, so the exit learns how it
        // ended.
        EXPECT_NE(s.events().find("notify 12 " + std::to_string(GetParam().returnCode)),
                  std::string::npos);
    }
}

// The names contain blanks, which googletest does not accept in a parameter name, so a generator
// has to derive the names it uses.
INSTANTIATE_TEST_SUITE_P(Table, StatementErrors, ::testing::ValuesIn(statementCases),
                         simtest::CaseName());

// The script leaves out head() on purpose, since that would log on.
TEST(Load, StatementsNeedALogon) {
    Scratch s;
    const simtest::JobResult r = s.run("CREATE TABLE t (a INT);\n");
    EXPECT_EQ(r.returnCode, 8);
    EXPECT_TRUE(r.contains("Not logged on")) << r.output;
}

TEST(Load, AFailingNotifyInitialisationEndsWith12) {
    Scratch s;
    // The script writes its own LOGON and NOTIFY because head() already holds a NOTIFY and a
    // second one is refused. The text "fail" makes the fake exit return status 7 from its first
    // call. The job ends with 12, as it does for an input module that cannot be loaded.
    const simtest::JobResult r =
        s.run(std::string("logon t/") + simtest::user + "," + simtest::password +
              ";\nNOTIFY HIGH EXIT " + simtest::fakeInmod() + " TEXT \"fail\";\n");
    EXPECT_EQ(r.returnCode, 12);
    EXPECT_TRUE(r.contains("failed to initialise (status 7)")) << r.output;
}

TEST(Load, ADropTableSaysFirstHowManyRowsItRemoves) {
    Scratch s;
    Record a(1), b(1);
    a.integer(5, 4);
    b.integer(6, 4);
    s.writeRecords({a, b});
    // Without NODROP the empty error tables vanish at the end of the load, so the same text can
    // run twice and needs only the target dropped in between.
    const std::string load =
        "CREATE TABLE t (a INT);\ndefine f (INTEGER) inmod=" + simtest::fakeInmod() +
        ";\nbegin loading t errorfiles e1, e2 indicators;\n"
        "insert into t values (:f);\nend loading;\n";
    ASSERT_EQ(s.run(simtest::head() + load).returnCode, 0);
    const simtest::JobResult r = s.run(simtest::head() + "DROP TABLE t;\n" + load);
    ASSERT_EQ(r.returnCode, 0) << r.output;
    const size_t notice = r.output.find(" Table 't' holds 2 rows, which DROP TABLE removes\n");
    ASSERT_NE(notice, std::string::npos) << r.output;
    EXPECT_LT(notice, r.output.find("Table 't' has been dropped")) << r.output;
    // A dry run replaces nothing, and an empty table is dropped without one.
    EXPECT_EQ(s.run(simtest::head() + "DROP TABLE t;\n", true).output.find("holds"),
              std::string::npos);
    // DELETE empties the table and keeps it, so the next job has a table to drop but no rows to
    // announce. The dry run before it left both rows in place.
    ASSERT_EQ(s.run(simtest::head() + "DELETE FROM t;\n").returnCode, 0);
    EXPECT_EQ(s.run(simtest::head() + "DROP TABLE t;\n").output.find("holds"), std::string::npos);
}

TEST(Load, ATableDroppedBehindTheStandInsBackIsGoneForItToo) {
    Scratch s;
    s.writeRecords({});
    ASSERT_EQ(s.run(simtest::head() + "CREATE TABLE t (a DATE);\n").returnCode, 0);
    {
        fastloadsim::SqliteDatabase db;
        std::string error;
        ASSERT_TRUE(db.open(s.dbPath(), false, &error)) << error;
        db.execute("DROP TABLE t");
    }
    const simtest::JobResult r =
        s.run(simtest::head() + "DROP TABLE t;\nCREATE TABLE t (b INT);\n");
    EXPECT_EQ(r.returnCode, 0) << r.output;
    EXPECT_TRUE(r.contains("RDBMS error 3807: Object 't' does not exist.")) << r.output;
    // Only b may be listed. If the entry of the lost table had survived, the old column a would
    // appear beside it.
    EXPECT_EQ(
        s.scalar(
            "SELECT group_concat(column_name) FROM fastload_sim_columns WHERE sqlite_name = 't'"),
        "b");
}

TEST(Load, TablesOfANamedDatabase) {
    Scratch s;
    Record a(1);
    a.integer(5, 4);
    s.writeRecords({a});
    // A name without a database takes the one from DATABASE, so t is sales.t and e2 is sales.e2,
    // while other.e1 keeps its own. NODROP keeps the empty error tables so that their names can be
    // checked.
    const simtest::JobResult r = s.run(
        simtest::head() + "DATABASE sales;\nCREATE TABLE t (a INT);\ndefine f (INTEGER) inmod=" +
        simtest::fakeInmod() +
        ";\nbegin loading t errorfiles other.e1, e2 NODROP indicators;\n"
        "insert into sales.t values (:f);\nend loading;\n");
    ASSERT_EQ(r.returnCode, 0) << r.output;
    // The dot is part of one SQLite table name. Without the quotes SQLite would look for a table t
    // in an attached database called sales.
    EXPECT_EQ(s.scalar("SELECT a FROM \"sales.t\""), "5");
    EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('other.e1', 'sales.e2')"),
              "2");
}

}  // namespace
