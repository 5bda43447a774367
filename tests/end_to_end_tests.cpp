// The real pieces end to end: the plug-in loaded by brevanto-console, the
// FastLoad stand-in as its child, the companion library between them, and a
// SQLite file read back with SQL.
#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <thread>

#include "tests/e2e_support.h"

using namespace e2e;

namespace {

const QByteArray password = "e2e-Pass-7731";

const QByteArray createTable =
    "<CreateTable>CREATE MULTISET TABLE SALES (ID INTEGER NOT NULL, QTY SMALLINT, PRICE FLOAT, "
    "NAME VARCHAR(20) CHARACTER SET UNICODE, CODE CHAR(4)) UNIQUE PRIMARY INDEX (ID)</CreateTable>"
    "<Definitions><Def name='NAME' len='20'/><Def name='QTY' len='1' t='4'/><Def name='CODE' "
    "len='4' t='3'/>"
    "</Definitions>";

class EndToEnd : public ::testing::Test {
protected:
    Workspace ws;
    void SetUp() override { ASSERT_TRUE(ws.addUser("loader", password)); }

    QString actionFile(const QByteArray& extra = QByteArray()) {
        return ws.action("tableName='SALES' login='loader' password='" + password + "' " + extra,
                         createTable);
    }
    Result console(const QStringList& args) { return run(binary("brevanto-console"), args); }
};

// Every column kind, NULLs, non-ASCII text, and rows the writer rejects.
const QByteArray salesCsv =
    "ID:int,QTY:int,PRICE:float,NAME,CODE\n"
    "1,5,9.5,plain,12\n"
    "2,,,,\n"                              // every value missing but the key
    "3,7,-0.25,\"Grüße, 東京\",0.5\n"      // non-ASCII, a quoted comma
    "4,40000,1,too big qty,1\n"            // SMALLINT range: rejected (7)
    "5,1,2,this name is far too long,1\n"  // CHAR(20): rejected (2)
    "6,1,3,ok,-1\n"                        // numeric text with a sign: rejected (4)
    "7,2,1e3,\"\",1\n";                    // empty text is not missing

TEST_F(EndToEnd, LoadedTableEqualsInputMinusRejectedRows) {
    writeFile(ws.path("in.csv"), salesCsv);
    const QStringList before = oursInDevShm();
    const Result load = console({"run", "--action", actionFile(), "--input", ws.path("in.csv"),
                                 "--output", ws.path("out.csv")});
    // Three rows were rejected by the writer's checks: the run finished with
    // rows left out of the table.
    ASSERT_EQ(load.exitCode, 3) << load.err.toStdString();
    EXPECT_TRUE(
        load.err.contains("warning: 3 rows of the input left out of the table \"SALES\": 3 rows "
                          "rejected by the writer's checks (status 2 to 8 in the column "
                          "FASTLOAD_STATUS of " +
                          ws.path("out.csv").toUtf8() + ")"))
        << load.err.toStdString();

    const auto rows = query(ws.db(), "SELECT ID, QTY, PRICE, NAME, CODE FROM SALES ORDER BY ID");
    const std::vector<std::vector<std::string>> expected = {
        {"1", "5", "9.5", "plain", "12  "},
        {"2", "NULL", "NULL", "NULL", "NULL"},
        {"3", "7", "-0.25", "Grüße, 東京", "0.5 "},
        {"7", "2", "1000.0", "", "1   "},
    };
    EXPECT_EQ(rows, expected) << load.err.toStdString();

    const QByteArray out = readFile(ws.path("out.csv"));
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 8) << out.toStdString();
    QList<QByteArray> statuses;
    for (int i = 1; i < lines.size(); ++i) statuses << lines[i].split(',').last().trimmed();
    EXPECT_EQ(statuses, (QList<QByteArray>{"0", "0", "0", "7", "2", "4", "0"}));

    // The long report's own figures.
    EXPECT_TRUE(load.err.contains("Records in Brevanto=7")) << load.err.toStdString();
    EXPECT_TRUE(load.err.contains("Records with Errors detected by Brevanto=3"));
    EXPECT_TRUE(load.err.contains("Records sent to FastLoad=4"));
    EXPECT_TRUE(load.err.contains("Records Loaded=4"));
    EXPECT_TRUE(load.err.contains("FastLoad Process ExitCode=0"));
    EXPECT_FALSE(load.err.contains(password));
    EXPECT_EQ(leftoversSince(before), QStringList());
}

TEST_F(EndToEnd, PassThroughPassesEveryRowAndLoadsNothing) {
    writeFile(ws.path("in.csv"), salesCsv);
    const Result r = console({"run", "--action", actionFile(), "--input", ws.path("in.csv"),
                              "--output", "-", "--pass-through-only"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed().split('\n').size(), 8) << r.out.toStdString();
    EXPECT_EQ(scalar(ws.db(), "SELECT COUNT(*) FROM sqlite_master WHERE name = 'SALES'"), "0");
}

TEST_F(EndToEnd, RefusedDatabaseWritesLoadNothing) {
    writeFile(ws.path("in.csv"), salesCsv);
    const Result r =
        console({"run", "--action", actionFile(), "--input", ws.path("in.csv"), "--no-db-writes"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("error: ")) << r.err.toStdString();
    EXPECT_EQ(scalar(ws.db(), "SELECT COUNT(*) FROM sqlite_master WHERE name = 'SALES'"), "0");
}

TEST_F(EndToEnd, BadCsvValueFailsTheRunAndCommitsNothing) {
    // A first good load, then a run that dies on a bad value: the table keeps
    // the first load's rows.
    writeFile(ws.path("in.csv"), salesCsv);
    ASSERT_EQ(console({"run", "--action", actionFile(), "--input", ws.path("in.csv")}).exitCode, 3);
    writeFile(ws.path("bad.csv"), "ID:int,QTY:int,PRICE:float,NAME,CODE\n10,1,1,a,1\n11,x,1,b,1\n");
    const Result r = console({"run", "--action", actionFile(), "--input", ws.path("bad.csv")});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains("line 3")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("QTY"));
    EXPECT_EQ(scalar(ws.db(), "SELECT COUNT(*) FROM SALES"), "4");
}

TEST_F(EndToEnd, WrongPasswordFailsClearly) {
    writeFile(ws.path("in.csv"), salesCsv);
    const QString file =
        ws.action("tableName='SALES' login='loader' password='not-it'", createTable);
    const Result r =
        console({"run", "--action", file, "--input", ws.path("in.csv"), "--output", "-"});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("FastLoad: ")) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("not-it"));
}

TEST_F(EndToEnd, SigintInTheMiddleStopsCleanly) {
    // Enough rows for a load that is still running when the signal comes.
    QByteArray csv = "ID:int,QTY:int,PRICE:float,NAME,CODE\n";
    for (int i = 1; i <= 400000; ++i) csv += QByteArray::number(i) + ",1,2.5,name,12\n";
    writeFile(ws.path("big.csv"), csv);
    writeFile(ws.path("in.csv"), salesCsv);
    ASSERT_EQ(console({"run", "--action", actionFile(), "--input", ws.path("in.csv")}).exitCode, 3);

    const QStringList before = oursInDevShm();
    QProcess p;
    p.setReadChannel(QProcess::StandardError);
    p.start(binary("brevanto-console"),
            {"run", "--action", actionFile(), "--input", ws.path("big.csv")});
    ASSERT_TRUE(p.waitForStarted());
    // Wait until the load is under way (the console logs the start).
    QByteArray err;
    while (!err.contains("FastLoad SALES") && p.waitForReadyRead(10000))
        err += p.readAllStandardError();
    ASSERT_TRUE(err.contains("FastLoad SALES")) << err.toStdString();
    // A process that has ended has the id 0, and kill(0) would signal the
    // whole process group, the test runner included.
    ASSERT_GT(p.processId(), 0) << err.toStdString();
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(5000));
    err += p.readAllStandardError();
    EXPECT_NE(p.exitCode(), 0);
    // Stopped once FastLoad had started: the table is as far as the script
    // had got (paused, once loading had begun), and the closing line says so.
    const TableHeld held = tableHeld(ws.db(), "SALES", "4");
    EXPECT_NE(held, TableHeld::loaded);
    EXPECT_TRUE(saidAsHeld(err, held));
    EXPECT_TRUE(err.contains("none of this run's rows is in it")) << err.toStdString();
    const Result ps = run(QStringLiteral("pgrep"), {"-f", ws.db()});
    EXPECT_TRUE(ps.out.trimmed().isEmpty()) << "left running: " << ps.out.toStdString();
    EXPECT_EQ(leftoversSince(before), QStringList());
}

}  // namespace
