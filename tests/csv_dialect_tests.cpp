// The console reading the CSV people have, end to end: the console loading
// the plug-in, the stand-in as its child and the SQLite file read back with
// SQL. Another separator, quote, missing-value text, decimal comma,
// encoding and leading lines; a spreadsheet's export as it is; bad option
// values; and the messages of failures, each with the hint that fits it.
#include <gtest/gtest.h>

#include "tests/e2e_support.h"

using namespace e2e;

namespace {

using Rows = std::vector<std::vector<std::string>>;

const QByteArray password = "dialect-Pw-7730";

// AMT is a text column that its Def loads as FLOAT: a number held as text.
const QByteArray createTable =
    "<CreateTable>CREATE TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(32) CHARACTER SET UNICODE, "
    "SCORE FLOAT, AMT FLOAT) "
    "UNIQUE PRIMARY INDEX (ID)</CreateTable>"
    "<Definitions><Def name='ID' len='5' t='5'/><Def name='NAME' len='32'/>"
    "<Def name='AMT' len='12' t='1'/></Definitions>";

constexpr int badUsageOrInput = 2;

// UTF-16LE bytes, low byte first, of a text of the Basic Multilingual Plane.
QByteArray utf16LittleEndian(const char16_t* text) {
    QByteArray bytes;
    for (; *text != 0; ++text) {
        bytes += static_cast<char>(*text & 0xFF);
        bytes += static_cast<char>(*text >> 8);
    }
    return bytes;
}

class CsvDialect : public ::testing::Test {
protected:
    Workspace ws;
    void SetUp() override { ASSERT_TRUE(ws.addUser("loader", password)); }

    Result load(const QByteArray& csv, const QStringList& options = {},
                const QByteArray& attributes = QByteArray(),
                const QByteArray& children = createTable) {
        writeFile(ws.path("in.csv"), csv);
        const QString action = ws.action(
            "tableName='T' login='loader' password='" + password + "' " + attributes, children);
        return run(binary("brevanto-console"),
                   QStringList{"run", "--action", action, "--input", ws.path("in.csv")} + options);
    }
    Rows table() { return query(ws.db(), "SELECT ID, NAME, SCORE, AMT FROM T ORDER BY ID"); }
    // Every line of standard error says what it is: an error's second line too.
    static void expectEveryLineLabelled(const QByteArray& err) {
        for (const QByteArray& line : linesOf(err)) {
            const bool labelled = line.startsWith("error: ") || line.startsWith("warning: ") ||
                                  line.startsWith("info: ") || line.startsWith("hint: ") ||
                                  line.startsWith("  ");  // the report's figures
            EXPECT_TRUE(labelled) << line.toStdString() << "\nin\n" << err.toStdString();
        }
    }
    static QByteArray hintOf(const QByteArray& err) {
        const QList<QByteArray> lines = linesOf(err);
        return lines.isEmpty() || !lines.last().startsWith("hint: ") ? QByteArray() : lines.last();
    }
};

// A spreadsheet's "CSV (semicolon)" export, byte for byte: a UTF-8 BOM, CRLF
// line ends, ';' between fields, decimal commas, \N for missing values, a
// quoted field holding ';' and a line break.
TEST_F(CsvDialect, ASpreadsheetExportLoadsAsItIs) {
    const QByteArray csv =
        "\xEF\xBB\xBF"
        "ID:int;NAME;SCORE:float;AMT\r\n"
        "1;Ada;9,5;12,25\r\n"
        "2;\"Grace; Admiral\r\nof the Navy\";\\N;\\N\r\n"
        "3;\\N;-1,5e3;7\r\n";
    const Result r = load(csv, {"--delimiter", ";", "--decimal-comma", "--null", "\\N"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(table(), (Rows{{"1", "Ada", "9.5", "12.25"},
                             {"2", "Grace; Admiral\r\nof the Navy", "NULL", "NULL"},
                             {"3", "NULL", "-1500.0", "7.0"}}));
}

TEST_F(CsvDialect, EachOptionReadsItsDialect) {
    const struct {
        const char* name;
        QByteArray csv;
        QStringList options;
        Rows rows;
    } cases[] = {
        {"--delimiter tab",
         "ID:int\tNAME\tSCORE:float\tAMT\n1\tAda, Lovelace\t2.5\t3\n",
         {"--delimiter", "tab"},
         {{"1", "Ada, Lovelace", "2.5", "3.0"}}},
        {"--delimiter |",
         "ID:int|NAME|SCORE:float|AMT\n1|a;b|2.5|\n",
         {"--delimiter", "|"},
         {{"1", "a;b", "2.5", "NULL"}}},
        {"--quote '",
         "ID:int,NAME,SCORE:float,AMT\n1,'Ada, ''the'' first',,\n2,\"x\",,\n",
         {"--quote", "'"},
         {{"1", "Ada, 'the' first", "NULL", "NULL"}, {"2", "\"x\"", "NULL", "NULL"}}},
        // Quoted, the text is the text itself.
        {"--null n/a",
         "ID:int,NAME,SCORE:float,AMT\n1,n/a,n/a,n/a\n2,\"n/a\",,\n",
         {"--null", "n/a"},
         {{"1", "NULL", "NULL", "NULL"}, {"2", "n/a", "NULL", "NULL"}}},
        {"--decimal-comma",
         "ID:int,NAME,SCORE:float,AMT\n1,x,\"-2,5\",\"1,75\"\n",
         {"--decimal-comma"},
         {{"1", "x", "-2.5", "1.75"}}},
        {"--encoding latin-1",
         "ID:int,NAME,SCORE:float,AMT\n1,Z\xFCrich \xA3,,\n",
         {"--encoding", "latin-1"},
         {{"1", "Z\xC3\xBCrich \xC2\xA3", "NULL", "NULL"}}},
        {"--encoding windows-1252",
         "ID:int,NAME,SCORE:float,AMT\n1,\x80 \x93q\x94,,\n",
         {"--encoding", "windows-1252"},
         {{"1", "\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D", "NULL", "NULL"}}},
        {"--encoding utf-16, little-endian",
         utf16LittleEndian(u"\uFEFFID:int,NAME,SCORE:float,AMT\r\n1,\u00E9t\u00E9,,\r\n"),
         {"--encoding", "UTF-16"},
         {{"1", "\xC3\xA9t\xC3\xA9", "NULL", "NULL"}}},
        {"--skip-lines 2",
         "Sales export\nrun 2026-12-24; all regions\nID:int,NAME,SCORE:float,AMT\n1,a,,\n",
         {"--skip-lines", "2"},
         {{"1", "a", "NULL", "NULL"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = load(c.csv, c.options);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(table(), c.rows);
    }
}

TEST_F(CsvDialect, BadOptionValuesAreRefusedAndLoadNothing) {
    const QByteArray good = "ID:int,NAME,SCORE:float,AMT\n1,a,,\n";
    ASSERT_EQ(load(good).exitCode, 0);
    const Rows before = table();
    const struct {
        QStringList options;
        const char* says;
    } cases[] = {
        {{"--delimiter", ";;"}, "'--delimiter' takes one ASCII character"},
        {{"--delimiter", "\xC2\xA7"}, "'--delimiter' takes one ASCII character"},
        {{"--delimiter", "\n"}, "other than a line end"},
        {{"--delimiter="}, "'--delimiter' needs a value"},
        {{"--quote", ","}, "the separator and the quote character must differ"},
        {{"--encoding", "ebcdic"}, "'--encoding' takes utf-8, latin-1, windows-1252 or utf-16"},
        {{"--skip-lines", "-1"}, "'--skip-lines' needs a whole number"},
        {{"--skip-lines", "many"}, "'--skip-lines' needs a whole number"},
        {{"--null"}, "'--null' needs a value"},
        {{"--decimal-comma=1"}, "'--decimal-comma' takes no value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        const Result r = load("ID:int,NAME,SCORE:float,AMT\n2,b,,\n", c.options);
        EXPECT_EQ(r.exitCode, badUsageOrInput) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_EQ(table(), before);
    }
}

TEST_F(CsvDialect, ASemicolonHeaderWithoutDelimiterIsNamedInTheQuotingError) {
    const Result r = load("\"ID:int\";\"NAME\"\r\n1;x\r\n");
    EXPECT_EQ(r.exitCode, badUsageOrInput) << r.err.toStdString();
    expectEveryLineLabelled(r.err);
    EXPECT_TRUE(r.err.contains("error: " + ws.path("in.csv").toUtf8() + ": line 1: broken quoting"))
        << r.err.toStdString();
    EXPECT_TRUE(
        r.err.contains("the header line holds ';': if that separates the fields, give "
                       "--delimiter ';'"))
        << r.err.toStdString();
    EXPECT_TRUE(hintOf(r.err).contains("line 1")) << r.err.toStdString();
    EXPECT_TRUE(hintOf(r.err).contains("--delimiter")) << r.err.toStdString();
    // Tabs are named as such.
    const Result tabs = load("\"ID:int\"\t\"NAME\"\n");
    EXPECT_TRUE(tabs.err.contains("the header line holds tabs")) << tabs.err.toStdString();
    EXPECT_TRUE(tabs.err.contains("--delimiter tab")) << tabs.err.toStdString();
    // Given a separator, none is suggested.
    const Result given = load("\"ID:int\";\"NAME\"x\n", {"--delimiter", ";"});
    EXPECT_TRUE(given.err.contains("broken quoting")) << given.err.toStdString();
    EXPECT_FALSE(given.err.contains("the header line holds")) << given.err.toStdString();
}

// ---- messages that fit the failure --------------------------------------

TEST_F(CsvDialect, ABadValueNamesItsLineAndTheOptionsThatHelp) {
    // A decimal comma without the option: the value's line, the column and
    // what reads it.
    const Result r = load("ID:int,NAME,SCORE:float,AMT\n1,a,,\n2,b,\"2,5\",\n");
    EXPECT_EQ(r.exitCode, badUsageOrInput) << r.err.toStdString();
    expectEveryLineLabelled(r.err);
    EXPECT_TRUE(
        r.err.contains("line 3, column 3 (\"SCORE:float\"): \"2,5\" is not a decimal number "
                       "(--decimal-comma reads a comma as the decimal separator)"))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("error: the run stops; nothing of it is loaded"))
        << r.err.toStdString();
    const QByteArray hint = hintOf(r.err);
    EXPECT_TRUE(hint.contains("fix line 3 of")) << r.err.toStdString();
    EXPECT_TRUE(hint.contains("--max-bad-rows")) << r.err.toStdString();
    EXPECT_FALSE(hint.contains("debug='1'")) << "FastLoad's output does not hold the cause";
}

TEST_F(CsvDialect, MoreBadRowsThanAllowedPointsToTheRejectsFile) {
    const QByteArray csv = "ID:int,NAME,SCORE:float,AMT\n1,a,x,\n2,b,y,\n";
    const Result r = load(csv, {"--max-bad-rows", "1", "--rejects", ws.path("rej.csv")});
    EXPECT_EQ(r.exitCode, badUsageOrInput) << r.err.toStdString();
    expectEveryLineLabelled(r.err);
    EXPECT_TRUE(r.err.contains("error: that is bad row 2, more than --max-bad-rows 1 allows"))
        << r.err.toStdString();
    const QByteArray hint = hintOf(r.err);
    EXPECT_TRUE(hint.contains(ws.path("rej.csv").toUtf8() + " lists each bad row"))
        << hint.toStdString();
    EXPECT_FALSE(hint.contains("debug='1'"));
}

TEST_F(CsvDialect, ARejectedRowIsWrittenInTheInputsDialect) {
    const QByteArray csv = "ID:int;NAME;SCORE:float;AMT\n1;a;1,5;\n2;'b;c';2.5;\\N\n";
    const Result r = load(csv, {"--delimiter", ";", "--quote", "'", "--decimal-comma", "--null",
                                "\\N", "--max-bad-rows", "1", "--rejects", ws.path("rej.csv")});
    EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
    EXPECT_EQ(table(), (Rows{{"1", "a", "1.5", "NULL"}}));
    const QList<QByteArray> rejects = linesOf(readFile(ws.path("rej.csv")));
    ASSERT_EQ(rejects.size(), 2) << readFile(ws.path("rej.csv")).toStdString();
    EXPECT_TRUE(rejects[1].startsWith("3,")) << rejects[1].toStdString();
    EXPECT_TRUE(rejects[1].contains("with a decimal comma")) << rejects[1].toStdString();
    EXPECT_TRUE(rejects[1].endsWith(",\"2;'b;c';2.5;\"")) << rejects[1].toStdString();
}

TEST_F(CsvDialect, ARefusedColumnNameNamesCheckColumnNamesAndReservedWords) {
    const Result r = load("ID:int,NAME,SCORE:float,SELECT\n1,a,,\n");
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    expectEveryLineLabelled(r.err);
    EXPECT_TRUE(r.err.contains("Reserved Teradata Keyword")) << r.err.toStdString();
    const QByteArray hint = hintOf(r.err);
    EXPECT_TRUE(hint.contains("reserved words")) << hint.toStdString();
    EXPECT_TRUE(hint.contains("even when quoted")) << hint.toStdString();
    EXPECT_FALSE(hint.contains("debug='1'")) << hint.toStdString();
    const Result special = load("ID:int,NAME,SCORE:float,A-B\n1,a,,\n");
    EXPECT_TRUE(hintOf(special.err).contains("checkColumnNames='0'")) << special.err.toStdString();
}

TEST_F(CsvDialect, ARowWarningNamesTheInputLine) {
    // Row 2 of the writer is line 4 of the file: the quoted text before it
    // holds a line break.
    const QByteArray csv =
        "ID:int,NAME,SCORE:float,AMT\n"
        "1,\"two\nlines\",,\n"
        "2,a name longer than its thirty-two characters by far,,\n";
    const Result r = load(csv);
    EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("on row 2 (line 4 of " + ws.path("in.csv").toUtf8() + ")"))
        << r.err.toStdString();
}

}  // namespace
