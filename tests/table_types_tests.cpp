// The tables people have, end to end: the console loading the plug-in, the
// stand-in as its child and the SQLite file read back with SQL. DATE,
// TIMESTAMP and DECIMAL columns from CSV text, impossible dates in the first
// error table, a script's own FORMAT, a second run into a full table, a
// script that drops a table it cannot create again, and Teradata's limit of
// 128 characters on names.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include "tests/e2e_support.h"

using namespace e2e;

namespace {

const QByteArray password = "types-Pw-2026";

constexpr int runFailed = 1;
constexpr int rowsLeftOut = 3;

class TableTypes : public ::testing::Test {
protected:
    Workspace ws;
    void SetUp() override { ASSERT_TRUE(ws.addUser("loader", password)); }

    Result load(const QByteArray& attributes, const QByteArray& children, const QByteArray& csv,
                const QStringList& more = {}) {
        writeFile(ws.path("in.csv"), csv);
        const QString action =
            ws.action("login='loader' password='" + password + "' " + attributes, children);
        return run(binary("brevanto-console"),
                   QStringList{"run", "--action", action, "--input", ws.path("in.csv")} + more);
    }
    std::string one(const std::string& sql) { return scalar(ws.db(), sql); }
};

// Column i (from 1) of the wide table: its type, its CSV value in row r, and
// what SQLite must hold for it.
struct WideColumn {
    QByteArray type;
    QByteArray (*value)(int row);
    QByteArray (*stored)(int row);
};

QByteArray two(int n) { return QByteArray::number(n).rightJustified(2, '0'); }

const WideColumn wideKinds[] = {
    {"DATE", [](int r) { return "2026-" + two(r % 12 + 1) + "-" + two(r % 28 + 1); },
     [](int r) { return "2026-" + two(r % 12 + 1) + "-" + two(r % 28 + 1); }},
    {"TIMESTAMP(0)", [](int r) { return "2026-12-24 " + two(r % 24) + ":45:00"; },
     [](int r) { return "2026-12-24 " + two(r % 24) + ":45:00"; }},
    {"TIMESTAMP(6)", [](int r) { return "2026-12-24 13:45:" + two(r % 60) + ".5"; },
     [](int r) { return "2026-12-24 13:45:" + two(r % 60) + ".500000"; }},
    {"DECIMAL(12,2)", [](int r) { return QByteArray::number(r) + ".5"; },
     [](int r) { return QByteArray::number(r) + ".50"; }},
    {"DECIMAL(38,4)",
     [](int r) { return "1234567890123456789012345678901" + QByteArray::number(r % 10) + ".1234"; },
     [](int r) {
         return "1234567890123456789012345678901" + QByteArray::number(r % 10) + ".1234";
     }},
    {"VARCHAR(20)", [](int r) { return "name " + QByteArray::number(r); },
     [](int r) { return "name " + QByteArray::number(r); }},
};
constexpr int wideColumns = 60;
constexpr int wideRows = 150;

const WideColumn& wideKind(int column) { return wideKinds[(column - 2) % 6]; }

TEST_F(TableTypes, SixtyColumnsOfDatesTimestampsAndDecimalsLoadAsTheirIsoAndExactText) {
    QByteArray create = "<CreateTable>CREATE MULTISET TABLE W (ID INTEGER NOT NULL";
    QByteArray defs = "<Definitions>";
    QByteArray header = "ID:int";
    for (int c = 2; c <= wideColumns; ++c) {
        const QByteArray name = "C" + QByteArray::number(c);
        create += ", " + name + " " + wideKind(c).type;
        defs += "<Def name='" + name + "' len='40'/>";
        header += "," + name;
    }
    create += ") UNIQUE PRIMARY INDEX (ID)</CreateTable>";
    defs += "</Definitions>";
    QByteArray csv = header + "\n";
    // Rows 7 and 13 hold a date and a timestamp that do not exist.
    const int badDateRow = 7, badTimestampRow = 13;
    for (int r = 1; r <= wideRows; ++r) {
        csv += QByteArray::number(r);
        for (int c = 2; c <= wideColumns; ++c) {
            QByteArray v = wideKind(c).value(r);
            if (r == badDateRow && c == 2) v = "2026-02-30";
            if (r == badTimestampRow && c == 3) v = "2026-13-01 00:00:00";
            csv += "," + v;
        }
        csv += "\n";
    }
    const Result r = load("tableName='W'", create + defs, csv);
    ASSERT_EQ(r.exitCode, rowsLeftOut) << r.err.toStdString();

    EXPECT_EQ(one("SELECT COUNT(*) FROM W"), std::to_string(wideRows - 2));
    for (int row : {1, 2, 59, 150}) {
        SCOPED_TRACE(row);
        QByteArray select = "SELECT ";
        for (int c = 2; c <= wideColumns; ++c)
            select += (c > 2 ? ", " : "") + ("C" + QByteArray::number(c));
        const auto got = query(
            ws.db(), (select + " FROM W WHERE ID = " + QByteArray::number(row)).toStdString());
        ASSERT_EQ(got.size(), 1u);
        for (int c = 2; c <= wideColumns; ++c)
            EXPECT_EQ(got[0][static_cast<size_t>(c - 2)], wideKind(c).stored(row).toStdString())
                << "C" << c;
    }
    // Kept as text, so that nothing rounds the 38 digits and SQLite's date
    // functions read the dates.
    EXPECT_EQ(
        one("SELECT typeof(C2) || typeof(C3) || typeof(C5) || typeof(C6) FROM W WHERE ID = 1"),
        "texttexttexttext");
    EXPECT_EQ(one("SELECT date(C2, '+1 day') FROM W WHERE ID = 1"), "2026-02-03");
    EXPECT_EQ(one("SELECT COUNT(*) FROM W WHERE ID IN (7, 13)"), "0");
    // The impossible values are in the first error table with Teradata's codes.
    EXPECT_EQ(query(ws.db(), "SELECT ErrorCode FROM W_Brevanto_error_1 ORDER BY ErrorCode"),
              (std::vector<std::vector<std::string>>{{"2666"}, {"7451"}}));
}

TEST_F(TableTypes, AScriptsFormatReadsDatesAsItSays) {
    // A Script with placeholders is wrapped in CDATA, as the README shows.
    const QByteArray children =
        "<Script><![CDATA[sessions <MaxSession> <MinSession>;\n"
        "logon <TDPID>/<Login>,<Password>;\n<Notify>\n"
        "DROP TABLE <TableName>_e1;\nDROP TABLE <TableName>_e2;\nDROP TABLE <TableName>;\n"
        "<CreateTable>\nset record formatted trim trailing;\n<Defines>\n"
        "begin loading <TableName> errorfiles <TableName>_e1, <TableName>_e2 INDICATORS;\n"
        "insert into <TableName> (ID, D, TS) values (:C1, :C2 (FORMAT 'DD.MM.YYYY'),\n"
        "  :C3 (TIMESTAMP(0), FORMAT 'DD/MM/YYYY HH:MI:SS'));\n"
        "end loading;\nlogoff;\n]]></Script>"
        "<CreateTable>CREATE TABLE F (ID INTEGER, D DATE, TS TIMESTAMP(0))</CreateTable>"
        "<Definitions><Def name='D' len='10'/><Def name='TS' len='19'/></Definitions>";
    const Result r =
        load("tableName='F'", children,
             "ID:int,D,TS\n1,24.12.2026,24/12/2026 13:45:00\n2,31.04.2026,01/01/2027 00:00:00\n");
    ASSERT_EQ(r.exitCode, rowsLeftOut) << r.err.toStdString();
    EXPECT_EQ(query(ws.db(), "SELECT ID, D, TS FROM F"),
              (std::vector<std::vector<std::string>>{{"1", "2026-12-24", "2026-12-24 13:45:00"}}));
    EXPECT_EQ(one("SELECT ErrorCode FROM F_e1"), "2666");
}

const QByteArray ordersTable =
    "<CreateTable>CREATE TABLE ORDERS (ID INTEGER NOT NULL, ORDERED DATE) UNIQUE PRIMARY INDEX (ID)"
    "</CreateTable><Definitions><Def name='ORDERED' len='10'/></Definitions>";

TEST_F(TableTypes, ASecondRunSaysFirstHowManyRowsItReplaces) {
    const Result first = load("tableName='ORDERS'", ordersTable,
                              "ID:int,ORDERED\n1,2026-12-24\n2,2026-12-25\n3,2026-12-26\n");
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_FALSE(first.err.contains("this load replaces it")) << "the table was not there";

    const Result second = load("tableName='ORDERS'", ordersTable, "ID:int,ORDERED\n9,2027-01-01\n");
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    const QByteArray notice = "warning: the table \"ORDERS\" holds 3 rows; this load replaces it\n";
    EXPECT_EQ(second.err.count(notice), 1) << second.err.toStdString();
    // Said before the report of the load.
    EXPECT_LT(second.err.indexOf(notice), second.err.indexOf("Records in Brevanto"))
        << second.err.toStdString();
    EXPECT_EQ(query(ws.db(), "SELECT ID, ORDERED FROM ORDERS"),
              (std::vector<std::vector<std::string>>{{"9", "2027-01-01"}}));

    const Result quiet =
        load("tableName='ORDERS'", ordersTable, "ID:int,ORDERED\n10,2027-01-02\n", {"--quiet"});
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err.toStdString();
    // The one line a quiet run keeps besides errors.
    EXPECT_TRUE(
        quiet.err.contains("warning: the table \"ORDERS\" holds 1 row; this load replaces it\n"))
        << quiet.err.toStdString();
    const Result single =
        load("tableName='ORDERS'", ordersTable, "ID:int,ORDERED\n11,2027-01-03\n");
    EXPECT_TRUE(
        single.err.contains("warning: the table \"ORDERS\" holds 1 row; this load replaces it\n"))
        << single.err.toStdString();
}

TEST_F(TableTypes, AnEmptyCreateTableIsSaidToLoseTheTable) {
    ASSERT_EQ(
        load("tableName='ORDERS'", ordersTable, "ID:int,ORDERED\n1,2026-12-24\n2,2026-12-25\n")
            .exitCode,
        0);
    const Result r =
        load("tableName='ORDERS'", "<Definitions><Def name='ORDERED' len='10'/></Definitions>",
             "ID:int,ORDERED\n5,2027-01-01\n");
    EXPECT_EQ(r.exitCode, runFailed) << r.err.toStdString();
    const qsizetype warning = r.err.indexOf(
        "warning: CreateTable is empty, but the script drops the table \"ORDERS\" and cannot "
        "create it again");
    EXPECT_GE(warning, 0) << r.err.toStdString();
    EXPECT_LT(warning, r.err.indexOf("this load replaces it")) << r.err.toStdString();
    // FastLoad keeps its DROP TABLE: the table is gone, and the run says so.
    EXPECT_EQ(tableHeld(ws.db(), "ORDERS", "2"), TableHeld::gone);
    EXPECT_TRUE(saidAsHeld(r.err, TableHeld::gone));
}

TEST_F(TableTypes, NamesOverTheirLimitOf128CharactersFailWithTeradatasCode) {
    // The default script's error tables add 17 characters to the table's name;
    // its first DROP TABLE names one.
    const QByteArray fits(111, 'T'), tooLong(112, 'T');
    auto create = [](const QByteArray& table) {
        return "<CreateTable>CREATE TABLE " + table + " (ID INTEGER)</CreateTable>";
    };
    const Result ok = load("tableName='" + fits + "'", create(fits), "ID:int\n1\n");
    EXPECT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    EXPECT_EQ(one("SELECT COUNT(*) FROM " + fits.toStdString()), "1");

    const Result refused = load("tableName='" + tooLong + "'", create(tooLong), "ID:int\n1\n");
    EXPECT_EQ(refused.exitCode, runFailed) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("RDBMS error 3737: The table name '" + tooLong +
                                     "_Brevanto_error_1' is longer than 128 characters."))
        << refused.err.toStdString();
    EXPECT_EQ(
        one("SELECT COUNT(*) FROM sqlite_master WHERE name = '" + tooLong.toStdString() + "'"),
        "0");

    const QByteArray column(129, 'C');
    const Result longColumn =
        load("tableName='L'",
             "<CreateTable>CREATE TABLE L (ID INTEGER, " + column + " INTEGER)</CreateTable>",
             "ID:int\n1\n");
    EXPECT_EQ(longColumn.exitCode, runFailed) << longColumn.err.toStdString();
    EXPECT_TRUE(longColumn.err.contains("RDBMS error 3737: The column name '" + column + "'"))
        << longColumn.err.toStdString();
}

}  // namespace
