// The FastLoad script: placeholders, their order, the echo and the password.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <memory>
#include <ostream>
#include <vector>

#include "contract/error_tables.h"
#include "host/main_ui.h"
#include "host/one_row.h"
#include "host/xml_node.h"
#include "platform/program_paths.h"
#include "writer/column_plan.h"
#include "writer/fastload_script.h"
#include "writer/teradata_writer.h"
#include "writer/teradata_writer_test_peer.h"
#include "writer/tests/run_support.h"

// Readable failure output for Qt texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using testing_support::LogCapture;
using testing_support::LogEntry;

const QString secret = QStringLiteral("s3cr%1t!");
// As a LOGON line carries it: '%' and '!' are no name characters.
const QString logonSecret = QStringLiteral("\"s3cr%1t!\"");
// The companion's path and the notify text as the writer hands them over;
// the script only places them.
const QString companion = QStringLiteral("C:/PROGRA~1/Brevanto/BrevantoTeradata.dll");
const QString notify = QStringLiteral("1049024 BrevantoTeradata_77_0");
const QString notifyLine =
    "NOTIFY HIGH EXIT " + companion + " TEXT \"1049024 BrevantoTeradata_77_0\";";

ScriptSettings settings() {
    ScriptSettings s;
    s.Script = defaultScriptTemplate;
    s.tableName = "SALES";
    s.tdPID = "TDP1";
    s.login = "LOADER";
    s.password = secret;
    s.maxSession = 0;
    s.minSession = 1;
    s.outputScript = true;
    return s;
}

// The plan of three columns: an integer, a float and a text.
ColumnPlan threeColumnPlan() {
    OneRow row;
    row.setNumberOfColumns(3);
    row.setColName(0, "ID");
    row.setMetaType(0, MetaInfo(MetaInfo::Integer, -1));
    row.setColName(1, "PRICE");
    row.setMetaType(1, MetaInfo(70, -1));
    row.setColName(2, "NAME");
    row.setMetaType(2, MetaInfo(83, -1));
    ColumnPlan plan;
    QString refusal;
    EXPECT_EQ(buildColumnPlan(row, {true, {}, true, {}, 0, 1000}, &plan, &refusal),
              PlanAnswer::built)
        << refusal.toStdString();
    return plan;
}

FastLoadScript build(const ScriptSettings& s, const ColumnPlan& plan = ColumnPlan()) {
    return fastLoadScript(s, plan, notify, companion);
}

// Only the script with a template of its own, no echo.
QString fill(const QString& templateText, ScriptSettings s, const ColumnPlan& plan = ColumnPlan()) {
    s.Script = templateText;
    s.outputScript = false;
    return build(s, plan).text;
}

QString writerModulePath() {
    return QString::fromStdString(
               platform::toShortPath(QCoreApplication::applicationDirPath().toStdString())) +
           "/BrevantoTeradata.dll";
}

TEST(FastLoadScript, DefaultTemplateIsThirteenLines) {
    EXPECT_EQ(defaultScriptTemplate.size(), 390);
    EXPECT_EQ(defaultScriptTemplate.count('\n'), 13);
    EXPECT_TRUE(defaultScriptTemplate.endsWith('\n'));
}

// The console names a run's error tables from the same suffixes without
// reading the template: both must say the same.
TEST(FastLoadScript, DefaultTemplateNamesTheErrorTablesTheConsoleNames) {
    const QString errorFiles = QStringLiteral("errorfiles <TableName>") +
                               QLatin1String(contract::errorTable1Suffix) +
                               QStringLiteral(", <TableName>") +
                               QLatin1String(contract::errorTable2Suffix) + QStringLiteral(" ");
    EXPECT_TRUE(defaultScriptTemplate.contains(errorFiles)) << defaultScriptTemplate.toStdString();
}

TEST(FastLoadScript, WorkedExampleLineByLine) {
    const FastLoadScript b = build(settings(), threeColumnPlan());

    const QString prefix = "FastLoad Script:\n";
    ASSERT_TRUE(b.echo.has_value());
    ASSERT_TRUE(b.echo->startsWith(prefix));
    const QStringList echoed = b.echo->mid(prefix.size()).split('\n');
    const QStringList expected = {
        "sessions * 1;",
        "logon TDP1/LOADER,<Password>;",
        "<Notify>",
        "DROP TABLE SALES_Brevanto_error_1;",
        "DROP TABLE SALES_Brevanto_error_2;",
        "DROP TABLE SALES;",
        ";",
        "",
        "set record formatted trim trailing;",
        "define C1(BIGINT),C2(FLOAT),C3(CHAR(1000)) inmod=" + companion + ";",
        "",
        "begin loading SALES errorfiles SALES_Brevanto_error_1, SALES_Brevanto_error_2 NODROP "
        "INDICATORS;",
        "insert into SALES (\"ID\",\"PRICE\",\"NAME\") values (:C1,:C2,:C3);",
        "",
        "end loading;",
        "logoff;",
        "",  // behind the last line feed
    };
    EXPECT_EQ(echoed, expected);

    // Sent to FastLoad: the password on line 2, the NOTIFY statement and its
    // empty line in place of line 3.
    QStringList sent = expected;
    sent[1] = "logon TDP1/LOADER," + logonSecret + ";";
    sent[2] = notifyLine;
    sent.insert(3, "");
    EXPECT_EQ(b.text.split('\n'), sent);
    EXPECT_FALSE(b.echo->contains(secret));
}

TEST(FastLoadScript, Sessions) {
    const struct {
        int32_t maxSession, minSession;
        const char* line;
    } cases[] = {{0, 1, "sessions * 1;"},
                 {8, 1, "sessions 8 1;"},
                 {-3, 2, "sessions -3 2;"},
                 {2147483647, -2147483647 - 1, "sessions 2147483647 -2147483648;"}};
    for (const auto& c : cases) {
        ScriptSettings s = settings();
        s.maxSession = c.maxSession;
        s.minSession = c.minSession;
        EXPECT_EQ(fill("sessions <MaxSession> <MinSession>;", s), c.line);
    }
}

TEST(FastLoadScript, EverySixTableNamesOfTheDefaultTemplate) {
    ScriptSettings s = settings();
    s.tableName = "T_9";
    const QString script = build(s, threeColumnPlan()).text;
    // Six from the template, one more from the INSERT statement.
    EXPECT_EQ(script.count("T_9"), 7);
    EXPECT_FALSE(script.contains("<TableName>", Qt::CaseInsensitive));
    EXPECT_FALSE(script.contains('<'));
}

struct FillCase {
    const char* what;
    QString templateText;
    QString expected;
};

TEST(FastLoadScript, Placeholders) {
    ColumnPlan plan;
    plan.defineFields = "C1(FLOAT)";
    plan.insertNames = "\"A\"";
    plan.insertValues = ":C1";
    const FillCase cases[] = {
        {"other case", "<tablename>|<TABLENAME>|<TaBlEnAmE>", "SALES|SALES|SALES"},
        {"every placeholder in lower case",
         "<maxsession> <minsession> <tdpid> <login> "
         "<createtable><defines><insert><notify><password>",
         "* 1 TDP1 LOADER ;\ndefine C1(FLOAT) inmod=" + companion +
             ";\ninsert into SALES (\"A\") values (:C1);\n" + notifyLine + "\n" + logonSecret},
        {"unknown placeholder stays", "<Other><TableName><tableName", "<Other>SALES<tableName"},
        {"no placeholder", "logoff;", "logoff;"},
        {"empty template", "", ""},
        {"adjacent placeholders", "<TableName><TableName>", "SALESSALES"},
        {"text outside is kept", " a<<TableName>>b ", " a<SALES>b "},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fill(c.templateText, settings(), plan), c.expected);
    }
}

struct OrderCase {
    const char* what;
    QString tdPID, login, tableName, password;
    QString templateText;
    QString expected;
};

// Inserted text is open to the later replacements, never to the same or earlier ones.
TEST(FastLoadScript, InsertedTextMeetsOnlyLaterReplacements) {
    const OrderCase cases[] = {
        {"a TDPID holding <Login> gets the login", "<Login>", "L", "T", "p", "<TDPID>", "L"},
        {"a table name holding <TDPID> keeps it", "D", "L", "<TDPID>", "p", "<TableName>",
         "<TDPID>"},
        {"a table name holding itself is inserted once", "D", "L", "<tablename>x", "p",
         "<TableName>|<TableName>", "<tablename>x|<tablename>x"},
        // The password goes only where the template (or the CREATE text)
        // holds its place, never where a value brought one in.
        {"a login holding <Password> keeps it", "D", "<Password>", "T", "p", "<Login>",
         "<Password>"},
        {"a TDPID holding <password> keeps it", "<password>", "L", "T", "p", "<TDPID>/<Password>",
         "<password>/p"},
        {"a table name holding <Password> keeps it", "D", "L", "X<Password>", "p",
         "<TableName>,<Password>", "X<Password>,p"},
        {"a password holding itself is inserted once", "D", "L", "T", "<Password>",
         "<Password>|<Password>", "\"<Password>\"|\"<Password>\""},
        {"a password holding %1 is literal", "D", "L", "T", "%1%2", "<Password>", "\"%1%2\""},
        {"an empty password", "D", "L", "T", "", "logon <TDPID>/<Login>,<Password>;",
         "logon D/L,;"},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptSettings s = settings();
        s.tdPID = c.tdPID;
        s.login = c.login;
        s.tableName = c.tableName;
        s.password = c.password;
        EXPECT_EQ(fill(c.templateText, s), c.expected);
    }
}

// FastLoad's LOGON reads a password of letters, digits, _ $ # as it stands
// and any other between double quotes; a '"' inside is doubled.
TEST(FastLoadScript, LogonPasswordQuoting) {
    const OrderCase cases[] = {
        {"name characters stay bare", "D", "L", "T", "Pa_$#9", "logon <Password>;",
         "logon Pa_$#9;"},
        {"a comma is quoted", "D", "L", "T", "p,w", "logon <Password>;", "logon \"p,w\";"},
        {"quotes, commas and blanks: quoted, the '\"' doubled", "D", "L", "T", "a\"b,c 'd",
         "logon <Password>;", "logon \"a\"\"b,c 'd\";"},
        {"a letter beyond ASCII is quoted", "D", "L", "T", "p\u00e4ss", "logon <Password>;",
         "logon \"p\u00e4ss\";"},
        {"a template that quotes it gets no second pair", "D", "L", "T", "a\"b",
         "logon \"<Password>\";", "logon \"a\"\"b\";"},
        {"an empty password", "D", "L", "T", "", "logon <Password>;", "logon ;"},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptSettings s = settings();
        s.password = c.password;
        EXPECT_EQ(fill(c.templateText, s), c.expected);
    }
    // The CREATE text is no LOGON: a password put there stays as it is.
    ScriptSettings s = settings();
    s.password = "p,w";
    s.CreateTable = "X <Password>";
    EXPECT_EQ(fill("<CreateTable>", s), "X p,w;\n");
}

struct CreateCase {
    const char* what;
    QString createTable;
    QString expected;  // what <CreateTable> becomes
};

TEST(FastLoadScript, CreateTable) {
    const CreateCase cases[] = {
        {"empty", "", ";\n"},
        {"white space only", " \n\t ", ";\n"},
        {"trailing blanks and line feeds", "CREATE TABLE T (A INT)  \n\n",
         "CREATE TABLE T (A INT);\n"},
        {"leading white space", "\n  CREATE TABLE T (A INT)", "CREATE TABLE T (A INT);\n"},
        {"already ends with ;", "CREATE TABLE T (A INT);\n ", "CREATE TABLE T (A INT);\n"},
        {"two statements", "A;\nB", "A;\nB;\n"},
        {"table name placeholder stays", "CREATE TABLE <TableName> (A INT)",
         "CREATE TABLE <TableName> (A INT);\n"},
        {"later placeholders are filled", "X <Insert>", "X insert into SALES () values ();\n;\n"},
    };
    for (const CreateCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptSettings s = settings();
        s.CreateTable = c.createTable;
        EXPECT_EQ(fill("<CreateTable>", s), c.expected);
    }
}

TEST(FastLoadScript, PasswordInsideCreateTableIsFilledButNeverEchoed) {
    ScriptSettings s = settings();
    s.CreateTable = "CREATE USER U AS PASSWORD = <Password>";
    const FastLoadScript b = build(s, threeColumnPlan());
    EXPECT_TRUE(b.text.contains("CREATE USER U AS PASSWORD = " + secret + ";\n"));
    EXPECT_EQ(b.text.count(secret), 2);
    ASSERT_TRUE(b.echo.has_value());
    EXPECT_TRUE(b.echo->contains("CREATE USER U AS PASSWORD = <Password>;\n"));
    EXPECT_FALSE(b.echo->contains(secret));
}

TEST(FastLoadScript, NoColumns) {
    EXPECT_EQ(fill("<Defines><Insert>", settings()),
              "define  inmod=" + companion + ";\ninsert into SALES () values ();\n");
}

TEST(FastLoadScript, EchoOnlyWhenAskedAndWithoutTheLastTwoPlaceholders) {
    ScriptSettings s = settings();
    s.Script = "<Login> <Notify> <Password>";
    {
        const FastLoadScript b = build(s);
        ASSERT_TRUE(b.echo.has_value());
        EXPECT_EQ(*b.echo, "FastLoad Script:\nLOADER <Notify> <Password>");
        EXPECT_EQ(b.text, "LOADER " + notifyLine + "\n " + logonSecret);
    }
    s.outputScript = false;
    const FastLoadScript b = build(s);
    EXPECT_FALSE(b.echo.has_value());
    EXPECT_EQ(b.text, "LOADER " + notifyLine + "\n " + logonSecret);
}

// Passwords of every shape, in each place the template may hold one: the
// echo never shows any part of one, whatever the setting.
TEST(FastLoadScript, EchoNeverShowsThePassword) {
    const QString passwords[] = {"s3cr%1t!", "<Login>",    "TDP1",
                                 "p w;d",    "\"quoted\"", "x\u00e9\u20ac"};
    for (const QString& password : passwords) {
        SCOPED_TRACE(password.toStdString());
        ScriptSettings s = settings();
        s.login = "L0";
        s.tdPID = "D0";
        s.password = password;
        s.CreateTable = "CREATE USER U AS PASSWORD = <password>";
        const FastLoadScript b = build(s, threeColumnPlan());
        ASSERT_TRUE(b.echo.has_value());
        EXPECT_FALSE(b.echo->contains(password));
        EXPECT_EQ(b.echo->count("<Password>", Qt::CaseInsensitive), 2);
        EXPECT_EQ(b.text.count(password), 2);
    }
}

struct LogonCase {
    const char* what;
    QString script, createTable, password;
    bool fits;
};

TEST(FastLoadScript, PasswordThatTheLogonLineCannotCarry) {
    const LogonCase cases[] = {
        {"plain", "logon <TDPID>/<Login>,<Password>;", "", "pa$$ 'w\"d,", true},
        {"a semicolon", "logon <TDPID>/<Login>,<Password>;", "", "a;b", false},
        {"a line feed", "logon <TDPID>/<Login>,<Password>;", "", "a\nb", false},
        {"a carriage return", "logon <TDPID>/<Login>,<Password>;", "", "a\rb", false},
        {"placed by the CREATE text only", "logoff;", "CREATE USER U AS PASSWORD = <password>",
         "a;b", false},
        {"placed nowhere", "logoff;", "", "a;b", true},
    };
    for (const LogonCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptSettings s = settings();
        s.Script = c.script;
        s.CreateTable = c.createTable;
        s.password = c.password;
        EXPECT_EQ(passwordFitsLogonLine(s), c.fits);
    }
}

struct RecreateCase {
    const char* what;
    QString script, createTable;
    bool warns;
};

TEST(FastLoadScript, TableDroppedAndNotCreatedAgain) {
    const RecreateCase cases[] = {
        {"the built-in script without CreateTable", defaultScriptTemplate, "", true},
        {"the built-in script with CreateTable", defaultScriptTemplate,
         "CREATE TABLE SALES (A INT)", false},
        {"a script that creates the table itself",
         "DROP TABLE <TableName>; CREATE MULTISET TABLE <TableName> (A INT);", "", false},
        {"a script that drops only the error tables", "DROP TABLE <TableName>_Brevanto_error_1;",
         "", false},
        {"a script that drops nothing", "logoff;", "", false},
    };
    for (const RecreateCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptSettings s = settings();
        s.Script = c.script;
        s.CreateTable = c.createTable;
        const QString warning = tableNotCreatedAgainWarning(s);
        EXPECT_EQ(!warning.isEmpty(), c.warns) << warning.toStdString();
        if (c.warns) {
            EXPECT_EQ(warning,
                      "CreateTable is empty, but the script drops the table \"SALES\" and cannot "
                      "create it again: FastLoad drops the table and then cannot load it. Give "
                      "CreateTable the table's CREATE TABLE statement, or use a Script that does "
                      "not drop the table.");
        }
    }
}

// The writer's operations hand its settings, its plan, its ring's name and
// size and the companion's path beside the application to the script.
TEST(FastLoadScript, TheWritersScriptIsTheFunctionOfItsSettings) {
    QString error;
    TeradataWriter w(XMLNode::parseString(QByteArray("<TeradataWriter/>"), &error), nullptr);
    w.tableName = "SALES";
    w.tdPID = "TDP1";
    w.login = "LOADER";
    w.password = secret;
    w.outputScript = true;
    TeradataWriterTestPeer(w).recordSink().mappingSize = 4000000000u;
    TeradataWriterTestPeer(w).recordSink().mappingName = "BrevantoTeradata_77_0";
    w.Script = "<Login>,<Password>\n<Notify>";
    EXPECT_EQ(w.companionModulePath(), writerModulePath());
    LogCapture log;
    const QString script = w.buildFastLoadScript();
    EXPECT_EQ(script, "LOADER," + logonSecret + "\nNOTIFY HIGH EXIT " + writerModulePath() +
                          " TEXT \"4000000000 BrevantoTeradata_77_0\";\n");
    const std::vector<LogEntry> entries = log.all();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, MainUI::levelWarning);
    EXPECT_EQ(entries[0].text, "FastLoad Script:\nLOADER,<Password>\n<Notify>");
}

}  // namespace
