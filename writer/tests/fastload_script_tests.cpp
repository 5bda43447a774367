// The FastLoad script: placeholders, their order, the echo and the password.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <memory>
#include <ostream>
#include <vector>

#include "host/main_ui.h"
#include "host/one_row.h"
#include "host/xml_node.h"
#include "platform/program_paths.h"
#include "report_format/load_report_format.h"
#include "writer/teradata_writer.h"
#include "writer/tests/run_support.h"

// Readable failure output for Qt texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using testing_support::LogCapture;
using testing_support::LogEntry;

const QString secret = QStringLiteral("s3cr%1t!");

// A writer whose every script input is set, the column plan included.
std::unique_ptr<TeradataWriter> makeWriter(bool withColumns = true) {
    QString error;
    auto w = std::make_unique<TeradataWriter>(
        XMLNode::parseString(QByteArray("<TeradataWriter/>"), &error), nullptr);
    w->tableName = "SALES";
    w->tdPID = "TDP1";
    w->login = "LOADER";
    w->password = secret;
    w->maxSession = 0;
    w->minSession = 1;
    w->outputScript = true;
    w->recordSink.mappingSize = 1049024;
    w->recordSink.mappingName = "BrevantoTeradata_77_0";
    if (withColumns) {
        OneRow row;
        row.setNumberOfColumns(3);
        row.setColName(0, "ID");
        row.setMetaType(0, MetaInfo(MetaInfo::Integer, -1));
        row.setColName(1, "PRICE");
        row.setMetaType(1, MetaInfo(70, -1));
        row.setColName(2, "NAME");
        row.setMetaType(2, MetaInfo(83, -1));
        LogCapture quiet;
        EXPECT_EQ(w->prepareColumnPlan(&row), PlanAnswer::built);
    }
    return w;
}

struct Built {
    QString script;
    std::vector<LogEntry> log;
};

Built build(TeradataWriter& w) {
    LogCapture log;
    Built b;
    b.script = w.buildFastLoadScript();
    b.log = log.all();
    return b;
}

// Only the script with a template of its own, no echo.
QString fill(const QString& templateText, TeradataWriter& w) {
    w.Script = templateText;
    w.outputScript = false;
    return build(w).script;
}

QString modulePath() {
    return QString::fromStdString(
               platform::toShortPath(QCoreApplication::applicationDirPath().toStdString())) +
           "/BrevantoTeradata.dll";
}

QString notifyLine() {
    return "NOTIFY HIGH EXIT " + modulePath() + " TEXT \"1049024 BrevantoTeradata_77_0\";";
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
                               QLatin1String(loadreport::errorTable1Suffix) +
                               QStringLiteral(", <TableName>") +
                               QLatin1String(loadreport::errorTable2Suffix) + QStringLiteral(" ");
    EXPECT_TRUE(defaultScriptTemplate.contains(errorFiles)) << defaultScriptTemplate.toStdString();
}

TEST(FastLoadScript, CompanionModuleLivesBesideTheApplication) {
    auto w = makeWriter(false);
    EXPECT_EQ(w->companionModulePath(), modulePath());
}

TEST(FastLoadScript, WorkedExampleLineByLine) {
    auto w = makeWriter();
    const Built b = build(*w);

    ASSERT_EQ(b.log.size(), 1u);
    EXPECT_EQ(b.log[0].level, MainUI::levelWarning);
    const QString prefix = "FastLoad Script:\n";
    ASSERT_TRUE(b.log[0].text.startsWith(prefix));
    const QStringList echoed = b.log[0].text.mid(prefix.size()).split('\n');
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
        "define C1(BIGINT),C2(FLOAT),C3(CHAR(1000)) inmod=" + modulePath() + ";",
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
    sent[1] = "logon TDP1/LOADER," + secret + ";";
    sent[2] = notifyLine();
    sent.insert(3, "");
    EXPECT_EQ(b.script.split('\n'), sent);
    EXPECT_FALSE(b.log[0].text.contains(secret));
}

TEST(FastLoadScript, Sessions) {
    const struct {
        int32_t maxSession, minSession;
        const char* line;
    } cases[] = {{0, 1, "sessions * 1;"}, {8, 1, "sessions 8 1;"}, {-3, 2, "sessions -3 2;"}};
    for (const auto& c : cases) {
        auto w = makeWriter(false);
        w->maxSession = c.maxSession;
        w->minSession = c.minSession;
        EXPECT_EQ(fill("sessions <MaxSession> <MinSession>;", *w), c.line);
    }
}

TEST(FastLoadScript, EverySixTableNamesOfTheDefaultTemplate) {
    auto w = makeWriter();
    w->tableName = "T_9";
    const QString script = build(*w).script;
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
    auto w = makeWriter(false);
    w->columnPlan.defineFields = "C1(FLOAT)";
    w->columnPlan.insertNames = "\"A\"";
    w->columnPlan.insertValues = ":C1";
    const QString notify = notifyLine() + "\n";
    const FillCase cases[] = {
        {"other case", "<tablename>|<TABLENAME>|<TaBlEnAmE>", "SALES|SALES|SALES"},
        {"every placeholder in lower case",
         "<maxsession> <minsession> <tdpid> <login> "
         "<createtable><defines><insert><notify><password>",
         "* 1 TDP1 LOADER ;\ndefine C1(FLOAT) inmod=" + modulePath() +
             ";\ninsert into SALES (\"A\") values (:C1);\n" + notify + secret},
        {"unknown placeholder stays", "<Other><TableName><tableName", "<Other>SALES<tableName"},
        {"no placeholder", "logoff;", "logoff;"},
        {"empty template", "", ""},
        {"adjacent placeholders", "<TableName><TableName>", "SALESSALES"},
        {"text outside is kept", " a<<TableName>>b ", " a<SALES>b "},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fill(c.templateText, *w), c.expected);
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
         "<Password><Password>", "<Password><Password>"},
        {"a password holding %1 is literal", "D", "L", "T", "%1%2", "<Password>", "%1%2"},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto w = makeWriter(false);
        w->tdPID = c.tdPID;
        w->login = c.login;
        w->tableName = c.tableName;
        w->password = c.password;
        EXPECT_EQ(fill(c.templateText, *w), c.expected);
    }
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
        auto w = makeWriter(false);
        w->CreateTable = c.createTable;
        EXPECT_EQ(fill("<CreateTable>", *w), c.expected);
    }
}

TEST(FastLoadScript, PasswordInsideCreateTableIsFilledButNeverEchoed) {
    auto w = makeWriter();
    w->CreateTable = "CREATE USER U AS PASSWORD = <Password>";
    const Built b = build(*w);
    EXPECT_TRUE(b.script.contains("CREATE USER U AS PASSWORD = " + secret + ";\n"));
    EXPECT_EQ(b.script.count(secret), 2);
    ASSERT_EQ(b.log.size(), 1u);
    EXPECT_TRUE(b.log[0].text.contains("CREATE USER U AS PASSWORD = <Password>;\n"));
    EXPECT_FALSE(b.log[0].text.contains(secret));
}

TEST(FastLoadScript, NoColumns) {
    auto w = makeWriter(false);
    EXPECT_EQ(fill("<Defines><Insert>", *w),
              "define  inmod=" + modulePath() + ";\ninsert into SALES () values ();\n");
}

TEST(FastLoadScript, EchoOnlyWhenAskedAndWithoutTheLastTwoPlaceholders) {
    auto w = makeWriter();
    w->Script = "<Login> <Notify> <Password>";
    {
        const Built b = build(*w);
        ASSERT_EQ(b.log.size(), 1u);
        EXPECT_EQ(b.log[0].level, MainUI::levelWarning);
        EXPECT_EQ(b.log[0].text, "FastLoad Script:\nLOADER <Notify> <Password>");
        EXPECT_EQ(b.script, "LOADER " + notifyLine() + "\n " + secret);
    }
    w->outputScript = false;
    const Built b = build(*w);
    EXPECT_TRUE(b.log.empty());
    EXPECT_EQ(b.script, "LOADER " + notifyLine() + "\n " + secret);
}

TEST(FastLoadScript, MappingSizeIsUnsigned) {
    auto w = makeWriter(false);
    w->recordSink.mappingSize = 4000000000u;
    EXPECT_EQ(fill("<Notify>", *w),
              "NOTIFY HIGH EXIT " + modulePath() + " TEXT \"4000000000 BrevantoTeradata_77_0\";\n");
}

}  // namespace
