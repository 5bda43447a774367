// Exports as people get them, loaded end to end without editing: the console
// loading the plug-in, the stand-in as its child and the SQLite file read back
// with SQL. One small file per kind of export with the options that load it
// (the README's CSV section names the same), the bad values of the options
// that read them, and the messages of the stumbles such files meet.
#include <gtest/gtest.h>

#include "tests/e2e_support.h"

using namespace e2e;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Goes to the account in SetUp and, in clear, into the single-quoted password attribute that
// load() builds. Nothing escapes it there, so it must hold no apostrophe, '&' or '<'.
const QByteArray password = "exports-Pw-4412";

// The default children of load(): the table T that table() reads back. DUE's len of 10 is the
// width of YYYY-MM-DD, the form in which the tests expect dates in the table whatever format the
// file uses.
const QByteArray createTable =
    "<CreateTable>CREATE TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(40) CHARACTER SET UNICODE, "
    "AMOUNT FLOAT, "
    "DUE DATE) UNIQUE PRIMARY INDEX (ID)</CreateTable>"
    "<Definitions><Def name='ID' len='5' t='5'/><Def name='NAME' len='40'/>"
    "<Def name='DUE' len='10'/></Definitions>";

// The exit code the tests expect when an option value is refused. The other two they name are 0
// for a load without bad rows and 3 for one that finished but rejected some.
constexpr int badUsageOrInput = 2;

// Counts only lines that begin with the prefix, so the word "error" inside a hint or a quoted
// value does not add to the number.
int errorLines(const QByteArray& err) { return linesStartingWith(err, "error: "); }

// Gives the first hint only; later ones are not looked at.
QByteArray hintOf(const QByteArray& err) {
    for (const QByteArray& line : linesOf(err))
        if (line.startsWith("hint: ")) return line;
    // An empty result fails any startsWith() check for a hint text, so a missing hint shows up as
    // a failed test.
    return QByteArray();
}

// Each test gets a fixture of its own, and with it a fresh scratch folder, database and account.
// Loads within one test share all three, and so the table T.
class CsvExports : public ::testing::Test {
protected:
    Workspace ws;
    // A fatal failure in SetUp keeps the test body from running, so no test goes on to load
    // without an account.
    void SetUp() override { ASSERT_TRUE(ws.addUser("loader", password)); }

    // Runs one whole load and hands back the exit code and both output streams. It may be called
    // repeatedly in a test: in.csv and action.xml are written anew each time, while the database
    // stays, so a later load meets the table the earlier one left.
    Result load(const QByteArray& csv, const QStringList& options = {},
                const QByteArray& attributes = QByteArray(),
                const QByteArray& children = createTable) {
        // Opening for writing truncates the file, so nothing of a longer CSV from an earlier call
        // stays behind the new bytes.
        writeFile(ws.path("in.csv"), csv);
        // The pieces are joined into one XML start tag as they are. The attributes argument must
        // therefore be complete name='value' pairs, and must not repeat those set here or in
        // Workspace::action().
        const QString action = ws.action(
            "tableName='T' login='loader' password='" + password + "' " + attributes, children);
        // The case's options follow the fixed arguments as separate list entries; no shell reads
        // them, so ';', '\\' and "'" need no quoting. If the console does not start, run() leaves
        // the exit code at -1, which no test here takes for an expected one.
        return run(binary("brevanto-console"),
                   QStringList{"run", "--action", action, "--input", ws.path("in.csv")} + options);
    }
    // ORDER BY makes the comparison independent of the order in which rows were stored. Values are
    // SQLite's texts: a float 5 reads "5.0", and NULL reads "NULL", just like a text of those four
    // letters. If the statement fails to prepare, the one row returned holds the SQL error, which
    // then appears in the failed comparison.
    Rows table() { return query(ws.db(), "SELECT ID, NAME, AMOUNT, DUE FROM T ORDER BY ID"); }
};

// Names and types for exports whose files give no types. Fields are matched by position, so the
// order is that of the file: the pandas case puts ROW_NO in front for its index column. With a
// header in the file the list replaces its names; with --no-header the first line is already data.
const char* const dayColumns = "ID:int,NAME,AMOUNT:float,DUE:date(YYYY-MM-DD)";

TEST_F(CsvExports, EachKindOfExportLoadsWithItsOptions) {
    const struct {
        // Shown by SCOPED_TRACE when a check fails, as the loop's line number alone would not tell
        // which export it was.
        const char* name;
        // Bytes exactly as the export holds them. A \x escape in C++ takes in every hex digit that
        // follows, so "\xBCller" works only because 'l' is none; before a letter from a to f or a
        // digit the literal must be split.
        QByteArray csv;
        QStringList options;
        QByteArray attributes;
        QByteArray children;
        // The whole table after the load, in ID order. For the German file, 1.234,56 loses its
        // grouping dot and has its comma turned into a point, giving 1234.56, and 1.2.2026 read as
        // DD.MM.YYYY gives 2026-02-01.
        Rows rows;
    } cases[] = {
        // Excel's "CSV (semicolon)" in Germany: a BOM, CRLF, ';', decimal
        // comma, '.' between thousands, DD.MM.YYYY, headers no one types.
        {"German spreadsheet",
         "\xEF\xBB\xBFNr;Name;Betrag;Datum\r\n"
         "1;M\xC3\xBCller;1.234,56;24.12.2026\r\n"
         "2;\"Schmidt; Co\";-0,5;1.2.2026\r\n"
         "3;;12.345.678,9;\r\n",
         {"--delimiter", ";", "--decimal-comma", "--thousands", ".", "--columns",
          "ID:int,NAME,AMOUNT:float,DUE:date(DD.MM.YYYY)"},
         {},
         createTable,
         {{"1", "M\xC3\xBCller", "1234.56", "2026-12-24"},
          {"2", "Schmidt; Co", "-0.5", "2026-02-01"},
          {"3", "NULL", "12345678.9", "NULL"}}},
        // \copy (SELECT ...) TO 'f' CSV HEADER: names without types, NULL
        // as an empty field, the empty text as "".
        {"PostgreSQL \\copy CSV HEADER",
         "id,name,amount,due\n1,\"O'Brien, Pat\",12.5,2026-12-24\n2,,,\n"
         "3,\"say \"\"hi\"\"\",0.25,2027-01-01\n",
         {"--columns", dayColumns},
         {},
         createTable,
         {{"1", "O'Brien, Pat", "12.5", "2026-12-24"},
          {"2", "NULL", "NULL", "NULL"},
          {"3", "say \"hi\"", "0.25", "2027-01-01"}}},
        // SELECT ... INTO OUTFILE: tabs, no header, no quotes, backslash
        // escapes, an escaped line end, \N for NULL.
        {"MySQL INTO OUTFILE",
         "1\tTab\\there\t3.5\t2026-12-24\n"
         "2\t\\N\t\\N\t\\N\n"
         "3\tline\\\nbreak \\\\ \"q\"\t-1\t2026-01-31\n",
         {"--delimiter", "tab", "--quote", "none", "--escape", "\\", "--no-header", "--columns",
          dayColumns},
         {},
         createTable,
         {{"1", "Tab\there", "3.5", "2026-12-24"},
          {"2", "NULL", "NULL", "NULL"},
          {"3", "line\nbreak \\ \"q\"", "-1.0", "2026-01-31"}}},
        // COPY ... TO in PostgreSQL's text format: as MySQL's, \t inside a text.
        {"PostgreSQL COPY text format",
         "1\tO'Brien\\tPat\t12.5\t2026-12-24\n2\t\\N\t\\N\t\\N\n",
         {"--delimiter", "tab", "--quote", "none", "--escape", "\\", "--no-header", "--columns",
          dayColumns},
         {},
         createTable,
         {{"1", "O'Brien\tPat", "12.5", "2026-12-24"}, {"2", "NULL", "NULL", "NULL"}}},
        // DataFrame.to_csv: an unnamed index column first; the load leaves
        // it out by writeAllColumns='0'.
        {"pandas to_csv",
         ",id,name,amount,due\n0,1,Ann,1.5,2026-12-24\n1,2,,,\n",
         {"--columns", QStringLiteral("ROW_NO:int,") + dayColumns},
         "writeAllColumns='0'",
         createTable + "<Columns><i>ID</i><i>NAME</i><i>AMOUNT</i><i>DUE</i></Columns>",
         {{"1", "Ann", "1.5", "2026-12-24"}, {"2", "NULL", "NULL", "NULL"}}},
        // An old system's Windows-1252: the euro sign and curly quotes; the
        // types in the header, a date among them.
        {"Windows-1252",
         "ID:int,NAME,AMOUNT:float,DUE:date(MM/DD/YYYY)\n1,\x80 5 \x93net\x94,5,12/24/2026\n",
         {"--encoding", "windows-1252"},
         {},
         createTable,
         {{"1", "\xE2\x82\xAC 5 \xE2\x80\x9Cnet\xE2\x80\x9D", "5.0", "2026-12-24"}}},
    };
    // All cases load into the same T, so each also shows that a load replaces the rows before it:
    // the Windows-1252 case expects its one row alone, though the pandas case left two.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = load(c.csv, c.options, c.attributes, c.children);
        // EXPECT rather than ASSERT, so that one failing export does not hide the results of those
        // after it.
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(table(), c.rows);
    }
}

TEST_F(CsvExports, DateAndTimeFormatsBecomeAnsiText) {
    // The lengths are those of the ANSI texts: 8 for HH:MI:SS, 19 for a date, a blank and a time,
    // and 23 with a point and three more digits for the fraction.
    const QByteArray children =
        "<CreateTable>CREATE TABLE T (ID INTEGER NOT NULL, D DATE, TM TIME(0), TS TIMESTAMP(0), "
        "TF TIMESTAMP(3)) UNIQUE PRIMARY INDEX (ID)</CreateTable>"
        "<Definitions><Def name='ID' len='5' t='5'/><Def name='D' len='10'/>"
        "<Def name='TM' len='8'/><Def name='TS' len='19'/><Def name='TF' len='23'/></Definitions>";
    // The formats are in the header, one per column. In the good row 7.05 under HH.MI becomes
    // 07:05:00, the hour padded and the seconds zero, and the fraction .5 under S(3) is filled up
    // to .500.
    const QByteArray csv =
        "ID:int,D:date(YYYYMMDD),TM:time(HH.MI),TS:timestamp(DD.MM.YYYY HH:MI:SS),"
        "TF:timestamp(YYYY-MM-DDTHH:MI:SS.S(3))\n"
        "1,20260229,,,\n"  // not a leap year: a bad row
        "2,20240229,7.05,24.12.2026 13:45:00,2026-12-24T13:45:00.5\n";
    const Result r =
        load(csv, {"--max-bad-rows", "1", "--rejects", ws.path("rej.csv")}, {}, children);
    // One bad row is within --max-bad-rows 1, so the load finishes and the good row arrives, but
    // the exit code still tells of the reject.
    EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
    EXPECT_TRUE(readFile(ws.path("rej.csv"))
                    .contains("line 2, column 2 (\"\"D:date(YYYYMMDD)\"\"): \"\"20260229\"\" is "
                              "not a date written YYYYMMDD"))
        << readFile(ws.path("rej.csv")).toStdString();
    // Not table(), as T has other columns here. The parentheses around Rows{...} are needed: the
    // preprocessor would otherwise split the macro's arguments at the commas inside the braces.
    EXPECT_EQ(
        query(ws.db(), "SELECT ID, D, TM, TS, TF FROM T"),
        (Rows{{"2", "2024-02-29", "07:05:00", "2026-12-24 13:45:00", "2026-12-24 13:45:00.500"}}));
}

TEST_F(CsvExports, ValuesThatDoNotFitAreBadRowsNamingLineAndColumn) {
    // Each bad row has one fault, so the message can only name that column. In the last row
    // 1.000.000 is grouped correctly and passes, which leaves the date 32.1.2026; in 12.34 only
    // two digits follow the dot where a group has three.
    const QByteArray csv =
        "ID:int;NAME;AMOUNT:float;DUE:date(DD.MM.YYYY)\n"
        "1;a;1.234,5;31.12.2026\n"
        "2;b;12.34;1.1.2026\n"        // a grouping dot out of place
        "3;c;1,5;2026-01-01\n"        // another date format
        "4;d;1.000.000;32.1.2026\n";  // no such day
    // The limit equals the number of bad rows: three are still allowed, and the first row is
    // loaded.
    const Result r = load(csv, {"--delimiter", ";", "--decimal-comma", "--thousands", ".",
                                "--max-bad-rows", "3", "--rejects", ws.path("rej.csv")});
    EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
    EXPECT_EQ(table(), (Rows{{"1", "a", "1234.5", "2026-12-31"}}));
    const QByteArray rejects = readFile(ws.path("rej.csv"));
    for (const char* says :
         {"line 3, column 3 (\"\"AMOUNT:float\"\"): \"\"12.34\"\" has the grouping character '.' "
          "(--thousands) where none can stand",
          "line 4, column 4 (\"\"DUE:date(DD.MM.YYYY)\"\"): \"\"2026-01-01\"\" is not a date "
          "written DD.MM.YYYY",
          "\"\"32.1.2026\"\" is not a date written DD.MM.YYYY"})
        EXPECT_TRUE(rejects.contains(says)) << says << "\nin\n" << rejects.toStdString();
}

// A bad row of an escaped export goes to the rejects file as the export
// wrote it, ready to be fixed and loaded with the same options.
TEST_F(CsvExports, ARejectedEscapedRowIsWrittenWithItsEscapes) {
    // The second record fails on its ID, x, which is no integer. Its NAME holds an escaped line
    // end and an escaped backslash, the two texts that must survive the way into the rejects file.
    const QByteArray csv = "1\ta\t1\t\\N\nx\tline\\\nbreak \\\\\t\\N\t\\N\n";
    const Result r = load(
        csv, {"--delimiter", "tab", "--quote", "none", "--escape", "\\", "--no-header", "--columns",
              dayColumns, "--max-bad-rows", "1", "--rejects", ws.path("rej.csv")});
    EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
    EXPECT_EQ(table(), (Rows{{"1", "a", "1.0", "NULL"}}));
    const QList<QByteArray> rejects = linesOf(readFile(ws.path("rej.csv")));
    // The bad record spans two lines in the input but must take up one here. ASSERT, because the
    // checks below index rejects[1].
    ASSERT_EQ(rejects.size(), 2) << readFile(ws.path("rej.csv")).toStdString();
    EXPECT_TRUE(rejects[1].startsWith("2,")) << rejects[1].toStdString();
    EXPECT_TRUE(rejects[1].endsWith(",\"x\tline\\nbreak \\\\\t\\N\t\\N\""))
        << rejects[1].toStdString();
}

TEST_F(CsvExports, BadOptionValuesAreRefusedAndLoadNothing) {
    const QByteArray good = "ID:int,NAME,AMOUNT:float,DUE\n1,a,,\n";
    // The comparisons below mean something only if T holds a known row. Without this load, before
    // and after could both be the same SQL error and still compare equal.
    ASSERT_EQ(load(good).exitCode, 0);
    const Rows before = table();
    const struct {
        // The two --thousands clashes belong together: '.' collides with the default decimal
        // point, ',' only once --decimal-comma makes it the decimal separator.
        QStringList options;
        const char* says;
    } cases[] = {
        {{"--columns", "ID:int,DUE:date(QQ.MM.YYYY)"},
         "error: '--columns', column 2 (\"DUE:date(QQ.MM.YYYY)\"): the format \"QQ.MM.YYYY\" "
         "holds \"Q\""},
        {{"--columns", "ID:int,DUE:date(MM.YYYY)"}, "the date format \"MM.YYYY\" has no DD"},
        {{"--columns", "ID:int,T:time(HH:MI:SS.S(9))"}, "holds \"S(9)\""},
        {{"--columns", "ID:int,id"}, "error: '--columns' names \"id\" twice"},
        {{"--columns", "ID:int,:float"}, "error: '--columns', column 2: the column has no name"},
        {{"--columns", "ID:integer"}, "the type suffix \":integer\" is none of"},
        {{"--columns="}, "error: '--columns' needs a value"},
        {{"--no-header"}, "error: '--no-header' needs --columns LIST"},
        {{"--thousands", "x"}, "error: '--thousands' takes '.', ',', \"'\" or 'blank'"},
        {{"--thousands", "."}, "error: '--thousands .' is the decimal separator too"},
        {{"--thousands", ",", "--decimal-comma"},
         "error: '--thousands ,' is the decimal separator too"},
        {{"--escape", "n"}, "error: '--escape' takes a punctuation character"},
        {{"--escape", ","}, "error: the escape character must differ from the separator"},
        {{"--quote", "nothing"}, "error: '--quote' takes one ASCII character"},
        {{"--delimeter", ";"},
         "error: unknown argument '--delimeter' (did you mean '--delimiter'?)"},
        {{"--no-headers"}, "(did you mean '--no-header'?)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        // The file is a good one, so the option is the only reason to refuse. Its row has ID 2
        // where the table holds ID 1, so a load that went ahead would show in table().
        const Result r = load("ID:int,NAME,AMOUNT:float,DUE\n2,b,,\n", c.options);
        EXPECT_EQ(r.exitCode, badUsageOrInput) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        // Exactly one error line: a refused option must not set off further errors.
        EXPECT_EQ(errorLines(r.err), 1) << r.err.toStdString();
        EXPECT_EQ(table(), before);
    }
}

TEST_F(CsvExports, RunWarnsOfSettingsTheWriterDoesNotRead) {
    // Two slips are built in: a Definition element beside Definitions, and a Def with nam in place
    // of name. The third, flOption, is passed to load() and stands beside the correct flOptions
    // that Workspace::action() writes.
    const QByteArray children =
        "<CreateTable>CREATE TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(40) CHARACTER SET UNICODE, "
        "AMOUNT FLOAT, "
        "DUE DATE) UNIQUE PRIMARY INDEX (ID)</CreateTable>"
        "<Definition><Def name='NAME' len='40'/></Definition>"
        "<Definitions><Def nam='ID' len='5' t='5'/></Definitions>";
    const Result r = load("ID:int,NAME,AMOUNT:float,DUE\n1,a,,\n", {}, "flOption='x'", children);
    // Only the warnings are checked, each on its own and in any order; how the load itself ends is
    // not part of this test.
    for (const char* says :
         {"warning: the attribute flOption is none that the writer reads (did you mean "
          "flOptions?); run ignores it",
          "warning: the Def attribute nam is none that the writer reads (did you mean name?); "
          "run ignores it",
          "warning: the element Definition is none that the writer reads (did you mean "
          "Definitions?); run ignores it"})
        EXPECT_TRUE(r.err.contains(says)) << says << "\nin\n" << r.err.toStdString();
}

// What the load changes without a word from FastLoad is said once per run.
TEST_F(CsvExports, TrailingBlanksAndLatin1ControlsAreWarnedOnce) {
    const struct {
        const char* name;
        QByteArray csv;
        // The encoding decides the last two cases. Under latin-1 the bytes 0x80, 0x93 and 0x94
        // make the 3 of the warning, while the 0xFC in the true Latin-1 text lies above 0x9F and
        // counts for nothing.
        QStringList options;
        const char* warning;  // nullptr: none of the two
    } cases[] = {
        {"one value with blanks",
         "ID:int,NAME,AMOUNT:float,DUE\n1,a  ,,\n2,b,,\n",
         {},
         "warning: 1 text value of the input ends in blanks, which the table does not keep"},
        {"three, one of them quoted",
         "ID:int,NAME,AMOUNT:float,DUE\n1,a ,,\n2,\"b \",,\n3,c ,,\n",
         {},
         "warning: 3 text values of the input end in blanks"},
        {"Windows-1252 read as Latin-1",
         "ID:int,NAME,AMOUNT:float,DUE\n1,\x80 5 \x93x\x94,,\n",
         {"--encoding", "latin-1"},
         "warning: the input has 3 bytes between 0x80 and 0x9F, control characters in Latin-1: "
         "it is probably windows-1252"},
        {"true Latin-1",
         "ID:int,NAME,AMOUNT:float,DUE\n1,Z\xFCrich,,\n",
         {"--encoding", "latin-1"},
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = load(c.csv, c.options);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        if (c.warning == nullptr) {
            // "in blanks" is common to the singular "ends in blanks" and the plural "end in
            // blanks", and "0x9F" occurs in the Latin-1 warning, so these two pieces cover every
            // wording expected above.
            EXPECT_FALSE(r.err.contains("in blanks") || r.err.contains("0x9F"))
                << r.err.toStdString();
            continue;
        }
        // Three values with blanks still give one line with their number in it, not one line each.
        EXPECT_EQ(r.err.count(c.warning), 1) << r.err.toStdString();
    }
    // Loaded, the blanks are gone as the warning says.
    EXPECT_EQ(query(ws.db(), "SELECT COUNT(*) FROM T WHERE NAME LIKE '% '"), (Rows{{"0"}}));
}

// The hints of the stumbles such files meet, each by its opening words and
// with the line its error names.
TEST_F(CsvExports, HintsPointTheRightWay) {
    const struct {
        const char* name;
        QByteArray csv;
        QStringList options;
        const char* error;
        // Only the opening words; several stop at "of", so whatever follows there is not compared.
        const char* hint;
    } cases[] = {
        {"a ';' file read with ','",
         "order_id;customer;amount\n1;Smith, John;2,5\n",
         {},
         "line 2: the record has 3 fields, the header names 1 column",
         "hint: the header line holds ';', so it names one column: if ';' separates the fields, "
         "give --delimiter ';' (line 2 of"},
        {"a tab file read with ','",
         "order_id\tcustomer\n1\ta,b\n",
         {},
         "line 2: the record has 2 fields, the header names 1 column",
         "hint: the header line holds tabs, so it names one column: if tab separates the "
         "fields, give --delimiter tab"},
        {"a ',' file read with ';'",
         "order_id,customer,amount\n1,a,2\n",
         {"--delimiter", ";"},
         "Cannot insert column 'order_id,customer,amount' because it contains a special "
         "character (',')",
         "hint: the separator is probably wrong: the header's column \"order_id,customer,amount\" "
         "holds ',', and the fields are read as separated by ';'; give --delimiter ','"},
        {"pandas' unnamed index column",
         ",id,name\n0,1,a\n",
         {},
         "One column has no name?",
         "hint: column 1 of the header has no name (line 1 of"},
        {"a value after a quoted line break",
         "ID:int,NAME,AMOUNT:float,DUE\n1,\"two\nlines\",oops,\n",
         {},
         "line 3, column 3 (\"AMOUNT:float\"): \"oops\" is not a decimal number",
         "hint: fix line 3 of"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = load(c.csv, c.options);
        // Any failure will do, since these stumbles are of different kinds; the error text tells
        // them apart.
        EXPECT_NE(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.error)) << r.err.toStdString();
        // hintOf() takes the first hint, so the expected one must come before any other that the
        // run prints.
        EXPECT_TRUE(hintOf(r.err).startsWith(c.hint)) << r.err.toStdString();
    }
}

}  // namespace
