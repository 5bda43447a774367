// The console as a new user meets it, end to end: the console loading the
// plug-in, the stand-in as its child and the SQLite file read back with SQL.
// Saving a password, the messages of a failed run, the CSV header and values,
// bad rows with a rejects file, exit status 3 for rows left out of the table,
// the output file, --version, usage errors and --quiet.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <random>

#include "tests/e2e_support.h"

using namespace e2e;

namespace {

// SetUp registers the user with this value and actionFile() puts it into the action, so the two
// must agree for a logon to succeed. Tests also search the console's output for it to prove that
// it is not printed, which works because the text is unlikely to turn up there by chance.
const QByteArray password = "console-Pw-5521";

// The tests lean on these limits: a NAME over 8 characters, a missing ID and a repeated ID each
// keep a row out of T. Loosening a column here changes the row counts expected further down.
const QByteArray createTable =
    "<CreateTable>CREATE MULTISET TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(8), N INTEGER) "
    "UNIQUE PRIMARY INDEX (ID)</CreateTable>"
    "<Definitions><Def name='NAME' len='8'/><Def name='N' len='5' t='5'/></Definitions>";

// Three rows that all fit T, hence the count of "3" after a good load. Tests that must show an
// unchanged table load this first and then try rows with other IDs or with faults.
const QByteArray goodCsv = "ID:int,NAME,N:int\n1,one,10\n2,two,20\n3,three,30\n";

// The console's exit statuses.
constexpr int runFailed = 1;
// Also the status when the output file cannot be written, even though the rows are in the table by
// then.
constexpr int badUsageOrInput = 2;
// The run itself succeeded and T holds the remaining rows; it is not a failure status.
constexpr int rowsLeftOut = 3;

class Console : public ::testing::Test {
protected:
    Workspace ws;
    // A fatal failure in SetUp keeps the test body from running, so a missing user does not show
    // up as a puzzling logon error.
    void SetUp() override { ASSERT_TRUE(ws.addUser("loader", password)); }

    QString actionFile(const QByteArray& extra = QByteArray()) {
        return ws.action("tableName='T' login='loader' password='" + password + "' " + extra,
                         createTable);
    }
    Result console(const QStringList& args, const QByteArray& input = QByteArray()) {
        return run(binary("brevanto-console"), args, input);
    }
    Result load(const QByteArray& csv, const QStringList& more = {},
                const QByteArray& extra = QByteArray()) {
        writeFile(ws.path("in.csv"), csv);
        return console(
            QStringList{"run", "--action", actionFile(extra), "--input", ws.path("in.csv")} + more);
    }
    std::string rowsOfT() { return databaseState(ws.db()); }
    std::string countOf(const char* table) {
        return scalar(ws.db(), std::string("SELECT COUNT(*) FROM ") + table);
    }
};

// ---- save and stored passwords ------------------------------------------

TEST_F(Console, SaveRefusesWhenThePasswordCannotBeReadBack) {
    // A clear password without ep='0' is taken for a stored one and would be
    // lost: nothing is written.
    const QString lost = ws.path("lost.xml");
    writeFile(lost, "<TeradataWriter tableName='T' password='" + password + "'/>");
    const Result r = console({"save", "--action", lost});
    EXPECT_EQ(r.exitCode, badUsageOrInput) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_EQ(linesStartingWith(r.err, "error: nothing is written: "), 1) << r.err.toStdString();
    const QByteArray warning = r.err.mid(r.err.indexOf("error: "));
    EXPECT_TRUE(warning.contains("password attribute")) << warning.toStdString();
    EXPECT_TRUE(warning.contains("ep='0'")) << warning.toStdString();
    EXPECT_TRUE(warning.contains("save")) << warning.toStdString();
    EXPECT_FALSE(r.err.contains(password));
    // A run with such an action says it before FastLoad refuses the logon.
    writeFile(ws.path("in.csv"), goodCsv);
    writeFile(lost, "<TeradataWriter tableName='T' login='loader' password='" + password +
                        "' fastLoadPath='" + binary("fastload-sim").toUtf8() +
                        "' flOptions='--db " + ws.db().toUtf8() + "'>" + createTable +
                        "</TeradataWriter>");
    const Result failed = console({"run", "--action", lost, "--input", ws.path("in.csv")});
    EXPECT_EQ(failed.exitCode, runFailed) << failed.err.toStdString();
    EXPECT_TRUE(failed.err.contains("warning: the password attribute holds no stored password"))
        << failed.err.toStdString();
    EXPECT_FALSE(failed.err.contains(password));
    EXPECT_EQ(scalar(ws.db(), "SELECT COUNT(*) FROM sqlite_master WHERE name = 'T'"), "0");

    // Stored as the warning says, it loads.
    const QString clear = actionFile();
    const Result stored = console({"save", "--action", clear});
    ASSERT_EQ(stored.exitCode, 0) << stored.err.toStdString();
    EXPECT_EQ(linesStartingWith(stored.err, "warning: "), 0) << stored.err.toStdString();
    EXPECT_FALSE(stored.out.contains(password));
    writeFile(ws.path("stored.xml"), stored.out);
    const Result again = console({"save", "--action", ws.path("stored.xml")});
    EXPECT_EQ(linesStartingWith(again.err, "warning: "), 0) << "a stored password reads back";
    writeFile(ws.path("in.csv"), goodCsv);
    const Result loaded =
        console({"run", "--action", ws.path("stored.xml"), "--input", ws.path("in.csv")});
    EXPECT_EQ(loaded.exitCode, 0) << loaded.err.toStdString();
    EXPECT_EQ(countOf("T"), "3");
}

TEST_F(Console, SaveNamesAttributesTheWriterDoesNotRead) {
    const QString misspelt = ws.path("misspelt.xml");
    // Four attributes are unknown and login is known. Two differ from a real name in case alone,
    // one has two letters swapped, and colour resembles nothing, so it gets no suggestion. The
    // number of warnings below therefore has to be exactly 4.
    writeFile(misspelt,
              "<TeradataWriter tablename='T' castchar='1' maxStringLenght='20' "
              "colour='red' login='loader'/>");
    const Result r = console({"save", "--action", misspelt});
    // Unknown attributes are warnings, so unlike an unreadable password they do not stop the save.
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(linesStartingWith(r.err, "warning: "), 4) << r.err.toStdString();
    for (const char* named : {"tablename is none that the writer reads (did you mean tableName?)",
                              "castchar is none that the writer reads (did you mean castChar?)",
                              "maxStringLenght is none that the writer reads (did you mean "
                              "maxStringLength?)",
                              "colour is none that the writer reads; save drops it"})
        EXPECT_TRUE(r.err.contains(named)) << named << " in " << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("login='loader'")) << r.out.toStdString();
}

// ---- a failed run ---------------------------------------------------------

TEST_F(Console, AFailedRunSaysNothingIsLoadedAndEndsWithTheDebugHint) {
    writeFile(ws.path("in.csv"), goodCsv);
    const QString wrong = ws.action("tableName='T' login='loader' password='not-it'", createTable);
    const Result r = console({"run", "--action", wrong, "--input", ws.path("in.csv")});
    EXPECT_EQ(r.exitCode, runFailed) << r.err.toStdString();
    const QList<QByteArray> lines = linesOf(r.err);
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines.last().contains("debug='1'")) << r.err.toStdString();
    EXPECT_TRUE(lines.last().contains("FastLoad's whole output")) << r.err.toStdString();
    // The logon failed before the script touched the table.
    EXPECT_TRUE(
        r.err.contains("error: the table \"T\" was left as it was; none of this run's "
                       "rows is in it"))
        << r.err.toStdString();
    EXPECT_EQ(scalar(ws.db(), "SELECT COUNT(*) FROM sqlite_master WHERE name = 'T'"), "0");
}

// ---- the CSV header and values --------------------------------------------

TEST_F(Console, AnUnknownTypeSuffixIsRefusedByName) {
    // T is filled first, so that an equal state afterwards proves both that no row was added and
    // that the rows already there were not dropped.
    ASSERT_EQ(load(goodCsv).exitCode, 0);
    const std::string before = rowsOfT();
    // ":integer" begins with a known suffix, ":INT" differs in case alone and ":date" is a
    // plausible type that does not exist; neither a prefix match nor a match without regard to
    // case may let them through.
    for (const char* suffix : {":integer", ":INT", ":date"}) {
        SCOPED_TRACE(suffix);
        // The data row has the new ID 4 and would fit T, so it would show in the state if the
        // header were let through.
        const Result r = load("ID:int,NAME" + QByteArray(suffix) + ",N:int\n4,four,40\n");
        EXPECT_EQ(r.exitCode, badUsageOrInput) << r.err.toStdString();
        EXPECT_EQ(linesStartingWith(r.err, "error: "), 1) << r.err.toStdString();
        const QByteArray error = r.err.mid(r.err.indexOf("error: "));
        EXPECT_TRUE(error.contains("\"" + QByteArray(suffix) + "\"")) << error.toStdString();
        for (const char* known : {"\":int\"", "\":float\"", "\":text\""})
            EXPECT_TRUE(error.contains(known)) << error.toStdString();
        EXPECT_EQ(rowsOfT(), before);
    }
}

TEST_F(Console, AValueAnIntColumnCannotHoldIsExplained) {
    ASSERT_EQ(load(goodCsv).exitCode, 0);
    const std::string before = rowsOfT();
    const struct {
        const char* name;
        const char* value;
    } cases[] = {{"negative", "-5"}, {"too large", "4294967295"}, {"not whole", "2.5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = load("ID:int,NAME,N:int\n4,four,40\n5,five," + QByteArray(c.value) + "\n");
        EXPECT_EQ(r.exitCode, badUsageOrInput) << r.err.toStdString();
        const QList<QByteArray> errors = [&] {
            QList<QByteArray> found;
            for (const QByteArray& line : linesOf(r.err))
                if (line.startsWith("error: ") && line.contains("\"" + QByteArray(c.value) + "\""))
                    found << line;
            return found;
        }();
        ASSERT_EQ(errors.size(), 1) << r.err.toStdString();
        for (const char* part : {"line 3", "\"N:int\"", "0 to 4294967294", "unsigned integer",
                                 "\":float\"", "\":text\""})
            EXPECT_TRUE(errors[0].contains(part)) << part << " in " << errors[0].toStdString();
        EXPECT_EQ(rowsOfT(), before) << "nothing of the run is loaded";
    }
}

// ---- bad rows: --max-bad-rows and --rejects ---------------------------------

const QByteArray csvWithBadRows =
    "ID:int,NAME,N:int\n"
    "1,one,10\n"
    "2,two,-1\n"  // a value an :int column cannot hold
    "3,three,30\n"
    "4,four\n"  // a field short
    "5,\"fi,ve\",50\n";

TEST_F(Console, BadRowsUpToTheLimitAreSkippedIntoTheRejectsFile) {
    const Result r = load(csvWithBadRows, {"--max-bad-rows", "2", "--rejects", ws.path("rej.csv"),
                                           "--output", ws.path("out.csv")});
    EXPECT_EQ(r.exitCode, rowsLeftOut) << r.err.toStdString();
    // ID 5 follows both bad rows, so reading went on after them. Its quoted comma stays inside the
    // name and does not split the field.
    EXPECT_EQ(query(ws.db(), "SELECT ID, NAME, N FROM T ORDER BY ID"),
              (std::vector<std::vector<std::string>>{
                  {"1", "one", "10"}, {"3", "three", "30"}, {"5", "fi,ve", "50"}}));
    // The header and one line for each of the two skipped records.
    const QList<QByteArray> rejects = linesOf(readFile(ws.path("rej.csv")));
    ASSERT_EQ(rejects.size(), 3) << readFile(ws.path("rej.csv")).toStdString();
    EXPECT_EQ(rejects[0], "line:int,reason,record");
    EXPECT_TRUE(rejects[1].startsWith("3,\"")) << rejects[1].toStdString();
    // The reason is a CSV field: its quotes are written twice.
    EXPECT_TRUE(rejects[1].contains("\"\"-1\"\" is not an integer")) << rejects[1].toStdString();
    // The record is kept as one quoted field, so its own commas do not add columns to the rejects
    // file.
    EXPECT_TRUE(rejects[1].endsWith(",\"2,two,-1\"")) << rejects[1].toStdString();
    EXPECT_TRUE(rejects[2].startsWith("5,\"")) << rejects[2].toStdString();
    EXPECT_TRUE(rejects[2].contains("the record has 2 fields")) << rejects[2].toStdString();
    // The warning says how many and where.
    const QList<QByteArray> lines = linesOf(r.err);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().startsWith("warning: 2 rows of the input left out of the table"))
        << r.err.toStdString();
    EXPECT_TRUE(lines.last().contains("2 rows of the CSV input skipped as bad (listed in " +
                                      ws.path("rej.csv").toUtf8()))
        << lines.last().toStdString();
    // The skipped rows never reach the writer: the output has the three others.
    EXPECT_EQ(linesOf(readFile(ws.path("out.csv"))).size(), 4);
}

TEST_F(Console, OneBadRowMoreThanAllowedStopsTheRunWithNothingLoaded) {
    ASSERT_EQ(load(goodCsv).exitCode, 0);
    const std::string before = rowsOfT();
    for (const QStringList& limit : {QStringList{}, QStringList{"--max-bad-rows", "1"}}) {
        SCOPED_TRACE(limit.join(' ').toStdString());
        const std::string rowsBefore = countOf("T");
        const Result r = load(csvWithBadRows, limit + QStringList{"--rejects", ws.path("rej.csv")});
        EXPECT_EQ(r.exitCode, badUsageOrInput) << r.err.toStdString();
        // FastLoad may have begun the job before the bad row came: the run
        // says how far, and nothing of it is loaded.
        const TableHeld held = tableHeld(ws.db(), "T", rowsBefore);
        EXPECT_TRUE(saidAsHeld(r.err, held));
        if (held == TableHeld::asBefore) {
            EXPECT_EQ(rowsOfT(), before) << "nothing of the run is loaded";
        }
        EXPECT_TRUE(r.err.contains("none of this run's rows is in")) << r.err.toStdString();
        // The rows seen up to the stop are listed.
        EXPECT_EQ(linesOf(readFile(ws.path("rej.csv"))).size(), limit.isEmpty() ? 2 : 3);
    }
    const Result bad = load(goodCsv, {"--max-bad-rows", "-1"});
    EXPECT_EQ(bad.exitCode, badUsageOrInput);
    EXPECT_TRUE(bad.err.contains("--max-bad-rows")) << bad.err.toStdString();
}

// Input that does not fit in memory stops the run with an error that names
// its line, and loads nothing: a record that never ends (its closing quote
// missing, then endless bytes: /dev/zero, a stream gone wrong), and one field
// longer than what memory is left for its cell and its rejects line (each
// allocation on the way is failed in turn by console_allocation_tests). The
// address space is bounded (setrlimit RLIMIT_AS through ulimit -v) so that
// this comes soon; the sanitizers reserve far more address space than that.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST_F(Console, InputThatDoesNotFitInMemoryStopsTheRunWithNothingLoaded) {
    ASSERT_EQ(load(goodCsv).exitCode, 0);
    const std::string before = rowsOfT();
    QByteArray rows = "ID:int,NAME,N:int\n";
    for (int k = 1; k <= 1000; ++k) rows += QByteArray::number(k) + ",r,1\n";
    writeFile(ws.path("rows.csv"), rows);
    writeFile(ws.path("open.csv"), "ID:int,NAME,N:int\n4,\"four");
    const std::string rowsBefore = countOf("T");
    const struct {
        const char* name;
        const char* kib;    // the address space
        const char* input;  // a shell pipeline; $1 is rows.csv, $2 open.csv
        const char* error;
    } cases[] = {
        {"a record that never ends", "600000", "cat \"$2\" /dev/zero",
         "error: -: line 2: out of memory: the record that begins on this line does not fit"},
        {"a field of 300 MB after 1,000 rows", "1500000",
         "{ cat \"$1\"; printf 1001,; head -c 300000000 /dev/zero | tr '\\0' a; printf ',1\\n'; }",
         "error: -: line 1002: out of memory: the record that begins on this line does not fit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r =
            run(QStringLiteral("bash"),
                {"-c",
                 QStringLiteral("ulimit -v %1; %2 | \"$0\" run --action \"$3\" --input - "
                                "--max-bad-rows 5 --rejects \"$4\"")
                     .arg(QLatin1String(c.kib), QLatin1String(c.input)),
                 binary("brevanto-console"), ws.path("rows.csv"), ws.path("open.csv"), actionFile(),
                 ws.path("rej.csv")});
        EXPECT_EQ(r.exitCode, badUsageOrInput) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.error)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("none of this run's rows is in")) << r.err.toStdString();
        // FastLoad may have begun the script by then: the run says how far.
        const TableHeld held = tableHeld(ws.db(), "T", rowsBefore);
        EXPECT_TRUE(saidAsHeld(r.err, held)) << r.err.toStdString();
        if (held == TableHeld::asBefore) {
            EXPECT_EQ(rowsOfT(), before);
        }
        // The next case starts from a loaded table again.
        ASSERT_EQ(load(goodCsv).exitCode, 0);
    }
}
#endif

// Without the companion library beside the console FastLoad could load
// neither its input module nor its notify exit, and would say so only in its
// own output: the run names the missing file before FastLoad starts.
TEST_F(Console, AMissingCompanionLibraryIsNamedBeforeFastLoadStarts) {
    const QString copy = ws.path("without-companion");
    ASSERT_TRUE(QDir().mkpath(copy));
    for (const char* name : {"brevanto-console", "libBrevantoConsoleCore.so",
                             "libBrevantoTeradataWriter.so", "brevanto-name-janitor"})
        ASSERT_TRUE(QFile::copy(binary(name), copy + '/' + QLatin1String(name))) << name;
    writeFile(ws.path("in.csv"), goodCsv);
    const Result r = run(copy + QStringLiteral("/brevanto-console"),
                         {"run", "--action", actionFile(), "--input", ws.path("in.csv")});
    EXPECT_EQ(r.exitCode, runFailed) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("error: Cannot run FastLoad: the companion library \"" +
                               copy.toUtf8() +
                               "/BrevantoTeradata.dll\" that FastLoad loads as its input module "
                               "and notify exit is not there"))
        << r.err.toStdString();
    EXPECT_EQ(linesOf(r.err).last(),
              "hint: the companion library belongs beside the program that runs the plug-in, at "
              "the path the error names: install it there again")
        << r.err.toStdString();
    EXPECT_EQ(countOf("sqlite_master WHERE name = 'T'"), "0");
}

// ---- exit status 3: rows left out of the table ------------------------------

TEST_F(Console, RowsLeftOutOfTheTableGiveExitThreeAndAWarningThatSaysWhere) {
    const QByteArray csv =
        "ID:int,NAME,N:int\n"
        "1,one,10\n"
        "2,far too long,20\n"  // longer than CHAR(8): rejected by the writer (2)
        "3,three,30\n"
        "3,three,30\n"  // the same row again: a duplicate FastLoad drops
        "1,uno,11\n"    // the same primary index value: error table 2
        ",none,40\n";   // NULL into NOT NULL: error table 1
    const Result r = load(csv, {"--output", ws.path("out.csv")});
    EXPECT_EQ(r.exitCode, rowsLeftOut) << r.err.toStdString();
    EXPECT_EQ(countOf("T"), "2");
    EXPECT_EQ(countOf("T_Brevanto_error_1"), "1");
    EXPECT_EQ(countOf("T_Brevanto_error_2"), "1");
    const QList<QByteArray> lines = linesOf(r.err);
    ASSERT_GE(lines.size(), 2);
    const QByteArray warning = lines[lines.size() - 2];
    EXPECT_TRUE(warning.startsWith("warning: 4 rows of the input left out of the table \"T\": "))
        << r.err.toStdString();
    // The error table's rows, with what to ask it and what its field names mean.
    EXPECT_EQ(lines.last(),
              "hint: the error table's codes by field: SELECT ErrorCode, ErrorFieldName, "
              "COUNT(*) FROM T_Brevanto_error_1 GROUP BY 1, 2 (2679 a bad character for a "
              "number, 2666 a bad date, 2689 a NULL into NOT NULL, 2616 a number too large; the "
              "README lists more)")
        << r.err.toStdString();
    for (const char* part :
         {"1 row rejected by the writer's checks (status 2 to 8 in the column FASTLOAD_STATUS",
          "1 row set aside by FastLoad in the error table T_Brevanto_error_1, whose "
          "ErrorFieldName is the DEFINE's field: C1 = ID, C2 = NAME, C3 = N",
          "1 row set aside by FastLoad in the error table T_Brevanto_error_2",
          "1 row dropped by FastLoad as duplicates"})
        EXPECT_TRUE(warning.contains(part)) << part << " in " << warning.toStdString();
}

TEST_F(Console, RowsHeldBackByTheTestColumnAreNotLeftOut) {
    // All three rows are good, but the action sends just those whose NAME is "two". Rows left out
    // by the user's own choice must give neither status 3 nor its warning.
    const Result r = load("ID:int,NAME,N:int\n1,one,10\n2,two,20\n3,three,30\n", {},
                          "writeAllRows='0' testCol='NAME' testValue='two'");
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(countOf("T"), "1");
    // A RowSize warning from FastLoad begins with "warning: " too and may appear here. Subtracting
    // those lines leaves the number of other warnings, which must be zero.
    EXPECT_EQ(linesStartingWith(r.err, "warning: ") -
                  linesStartingWith(r.err, "warning: FastLoad: RowSize"),
              0)
        << r.err.toStdString();
}

// ---- the output file ---------------------------------------------------------

TEST_F(Console, HeaderOnlyInputStillGivesAnOutputFileWithItsHeader) {
    const Result r = load("ID:int,NAME,N:int\n", {"--output", ws.path("out.csv")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The status column is added to the header even when no row follows, so a reader of the output
    // finds the same columns as after a full run.
    EXPECT_EQ(readFile(ws.path("out.csv")), QByteArray("ID:int,NAME,N:int,FASTLOAD_STATUS:int\n"));
    EXPECT_EQ(scalar(ws.db(), "SELECT COUNT(*) FROM sqlite_master WHERE name = 'T'"), "0");
}

TEST_F(Console, AnOutputThatIsTheInputUnderAnotherNameIsRefused) {
    writeFile(ws.path("in.csv"), goodCsv);
    ASSERT_EQ(
        ::link(ws.path("in.csv").toUtf8().constData(), ws.path("hard.csv").toUtf8().constData()),
        0);
    ASSERT_TRUE(QFile::link(ws.path("in.csv"), ws.path("soft.csv")));
    for (const char* name : {"hard.csv", "soft.csv"}) {
        for (const char* option : {"--output", "--rejects"}) {
            SCOPED_TRACE(std::string(name) + " " + option);
            const Result r = console({"run", "--action", actionFile(), "--input", ws.path("in.csv"),
                                      option, ws.path(name)});
            EXPECT_EQ(r.exitCode, badUsageOrInput) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains("would overwrite the input")) << r.err.toStdString();
            EXPECT_EQ(readFile(ws.path("in.csv")), goodCsv);
            EXPECT_EQ(scalar(ws.db(), "SELECT COUNT(*) FROM sqlite_master WHERE name = 'T'"), "0");
        }
    }
}

// The action file is as easily named by a slip of the tab key, and a
// replaced one takes its stored password with it; the stand-in's database
// (--db in flOptions) would be replaced by the output while it is loaded.
TEST_F(Console, AnOutputThatIsTheActionFileOrTheDatabaseIsRefused) {
    writeFile(ws.path("in.csv"), goodCsv);
    const QString action = actionFile();
    ASSERT_EQ(::link(ws.db().toUtf8().constData(), ws.path("db-link").toUtf8().constData()), 0);
    const struct {
        const char* name;
        QString file;
        const char* message;
    } cases[] = {
        {"the action file", action, "would overwrite the action file"},
        {"the database", ws.db(), "would overwrite the database of the FastLoad stand-in"},
        {"the database by another name", ws.path("db-link"),
         "would overwrite the database of the FastLoad stand-in"},
    };
    for (const auto& c : cases) {
        for (const char* option : {"--output", "--rejects"}) {
            SCOPED_TRACE(std::string(c.name) + " " + option);
            const QByteArray bytes = readFile(c.file);
            const Result r =
                console({"run", "--action", action, "--input", ws.path("in.csv"), option, c.file});
            EXPECT_EQ(r.exitCode, badUsageOrInput) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
            EXPECT_EQ(readFile(c.file), bytes);
            EXPECT_EQ(scalar(ws.db(), "SELECT COUNT(*) FROM sqlite_master WHERE name = 'T'"), "0");
        }
    }
}

TEST_F(Console, ASymlinkAtTheOutputPathIsReplacedNotFollowed) {
    writeFile(ws.path("victim.txt"), "keep me\n");
    ASSERT_TRUE(QFile::link(ws.path("victim.txt"), ws.path("out.csv")));
    const Result r = load(goodCsv, {"--output", ws.path("out.csv")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(readFile(ws.path("victim.txt")), QByteArray("keep me\n"));
    EXPECT_FALSE(QFileInfo(ws.path("out.csv")).isSymLink());
    EXPECT_TRUE(
        readFile(ws.path("out.csv")).startsWith("ID:int,NAME,N:int,FASTLOAD_STATUS:int\n1,"));
    EXPECT_EQ(countOf("T"), "3");
}

TEST_F(Console, ADeviceAsOutputTakesTheRowsAndStaysADevice) {
    // Replaced by a file, /dev/null would be lost to every other program.
    const Result r = load(
        csvWithBadRows, {"--output", "/dev/null", "--rejects", "/dev/null", "--max-bad-rows", "5"});
    EXPECT_EQ(r.exitCode, rowsLeftOut) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo(QStringLiteral("/dev/null")).isFile()) << "still a device";
    EXPECT_EQ(countOf("T"), "3");
    EXPECT_EQ(readFile(QStringLiteral("/dev/null")), QByteArray());
}

TEST_F(Console, AKilledRunLeavesTheEarlierOutputFileWholeAndNoDebris) {
    constexpr int rows = 200000;
    QByteArray big = "ID:int,NAME,N:int\n";
    for (int i = 1; i <= rows; ++i) big += QByteArray::number(i) + ",name,7\n";
    writeFile(ws.path("big.csv"), big);
    const QStringList args{
        "run",      "--action",        actionFile(), "--input", ws.path("big.csv"),
        "--output", ws.path("out.csv")};

    // A whole run gives the complete output and how long a run lasts here,
    // so that the kills below land inside the load on a fast machine too.
    QElapsedTimer clock;
    clock.start();
    const Result whole = console(args);
    const qint64 runMs = clock.elapsed();
    ASSERT_EQ(whole.exitCode, 0) << whole.err.toStdString();
    // Whole: the header and a line for every row, the last one ended.
    const auto isWhole = [](const QByteArray& output) {
        return output.startsWith("ID:int,NAME,N:int,FASTLOAD_STATUS:int\n") &&
               output.endsWith('\n') && output.count('\n') == rows + 1;
    };
    ASSERT_TRUE(isWhole(readFile(ws.path("out.csv"))));

    const QByteArray earlier = "an earlier output\n";
    std::mt19937 random(20261224);
    const int trials = 6;
    int killedBeforeTheReplace = 0;
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE(trial);
        writeFile(ws.path("out.csv"), earlier);
        QProcess p;
        p.start(binary("brevanto-console"), args);
        ASSERT_TRUE(p.waitForStarted());
        // Somewhere in the first half of the run.
        const int delayMs =
            std::uniform_int_distribution<int>(0, static_cast<int>(runMs / 2))(random);
        QThread::msleep(static_cast<unsigned long>(delayMs));
        if (p.state() == QProcess::Running && p.processId() > 0)
            ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
        ASSERT_TRUE(p.waitForFinished(30000));
        const QByteArray now = readFile(ws.path("out.csv"));
        if (p.exitStatus() == QProcess::CrashExit) {
            // A kill after the replace but before the exit finds the new file
            // in place: whole, never a part of it.
            EXPECT_TRUE(now == earlier || isWhole(now))
                << "a killed run leaves the earlier file or the whole new one, got " << now.size()
                << " bytes";
            if (now == earlier) ++killedBeforeTheReplace;
        } else {
            EXPECT_TRUE(isWhole(now)) << "replaced whole";
        }
        QStringList entries = QDir(ws.dir.path()).entryList(QDir::Files | QDir::Hidden);
        entries.removeAll(QStringLiteral("load.db"));
        entries.removeAll(QStringLiteral("action.xml"));
        entries.removeAll(QStringLiteral("big.csv"));
        entries.removeAll(QStringLiteral("out.csv"));
        for (const QString& e : QStringList(entries))
            if (e.startsWith(QStringLiteral("load.db-"))) entries.removeAll(e);
        EXPECT_EQ(entries, QStringList()) << "no temporary file is left";
    }
    EXPECT_GT(killedBeforeTheReplace, 0)
        << "no kill landed inside the load (a run takes " << runMs << " ms)";
}

TEST_F(Console, AnOutputThatFailsAfterTheLoadSaysWhatIsInTheTable) {
    // Past the file size limit every write fails (SIGXFSZ ignored), while
    // the ring and the small database fit. The output goes out in pieces of
    // 256 KiB and its rest when the run ends: sized so that only that last
    // piece crosses the limit, it fails after FastLoad has committed.
    constexpr qint64 piece = 256 * 1024;
    constexpr qint64 limit = 8 * piece + 128 * 1024;
    QByteArray csv = "ID:int,NAME,N:int\n1,one,10\n2,two,20\n3,three,30\n";
    int rows = 3;
    const QByteArray statusColumn = ",FASTLOAD_STATUS:int";
    // Each output line is its input line and ",<status>".
    while (csv.size() + statusColumn.size() + 2 * rows < limit + 64 * 1024) {
        csv += QByteArray::number(++rows) + ",a name far too long for its column,1\n";  // status 2
    }
    const qint64 outputSize = csv.size() + statusColumn.size() + 2 * rows;
    ASSERT_GT(outputSize, limit);
    ASSERT_LT(outputSize - 8 * (piece + 64), piece) << "no ninth piece before the end";
    writeFile(ws.path("in.csv"), csv);
    writeFile(ws.path("out.csv"), "an earlier output\n");
    QProcess p;
    p.setChildProcessModifier([] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit fileSize{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &fileSize);
    });
    p.start(binary("brevanto-console"), {"run", "--action", actionFile(), "--input",
                                         ws.path("in.csv"), "--output", ws.path("out.csv")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QByteArray err = p.readAllStandardError();
    EXPECT_EQ(p.exitCode(), badUsageOrInput) << err.toStdString();
    EXPECT_EQ(countOf("T"), "3") << err.toStdString();
    EXPECT_TRUE(
        err.contains("FastLoad had ended its loading: 3 rows of this run are in the table "
                     "\"T\"; the output file " +
                     ws.path("out.csv").toUtf8() + " is incomplete"))
        << err.toStdString();
    EXPECT_EQ(readFile(ws.path("out.csv")), QByteArray("an earlier output\n"))
        << "an output that could not be written whole replaces nothing";
}

TEST_F(Console, OnATerminalTheProgressLineIsFinishedBeforeTheReport) {
    QByteArray csv = "ID:int,NAME,N:int\n";
    for (int i = 1; i <= 50000; ++i) csv += QByteArray::number(i) + ",name,7\n";
    writeFile(ws.path("in.csv"), csv);
    int master = -1;
    int slave = -1;
    // A pseudo-terminal, because a pipe would not count as a terminal and the progress line is
    // meant for one.
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    QProcess p;
    // Puts the terminal in place of stderr in the child alone; it overrides the channel that
    // QProcess had set up there.
    p.setChildProcessModifier([slave] { ::dup2(slave, 2); });
    p.start(binary("brevanto-console"),
            {"run", "--action", actionFile(), "--input", ws.path("in.csv")});
    ASSERT_TRUE(p.waitForStarted());
    ::close(slave);
    // The test's own copy of the slave end had to be closed first: while it is open the terminal
    // still has a holder, and the read below would wait forever after the console has exited.
    QByteArray screen;
    char chunk[4096];
    for (;;) {
        // Reading comes before waiting for the exit. A terminal buffers little, so a console with
        // nobody reading would block in a write and never finish.
        const ssize_t n = ::read(master, chunk, sizeof chunk);
        if (n <= 0) break;  // EIO once the last holder of the terminal is gone
        screen.append(chunk, static_cast<int>(n));
    }
    ::close(master);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << screen.toStdString();
    EXPECT_EQ(countOf("T"), "50000");
    // The last drawing of the line holds every row and ends with a line
    // break, ahead of the report.
    const int report = screen.indexOf("info: FastLoading \"T\"");
    ASSERT_GE(report, 0) << screen.toStdString();
    // The line is redrawn many times, so the search goes backwards from the report to find the
    // last drawing.
    const int finalLine = screen.lastIndexOf("100%, 50000 rows read, ", report);
    ASSERT_GE(finalLine, 0) << screen.toStdString();
    const QByteArray line = screen.mid(finalLine, report - finalLine);
    EXPECT_TRUE(line.contains(" rows/s, 0:")) << line.toStdString();
    EXPECT_TRUE(line.contains("rows read, 50000 sent to FastLoad, ")) << line.toStdString();
    // The terminal may turn a line break into "\r\n"; the text still ends in "\n", so the check
    // holds either way.
    EXPECT_TRUE(line.endsWith("\n")) << line.toStdString();
    EXPECT_EQ(screen.indexOf("rows read", report), -1) << "no progress after the report";
}

// ---- the command line --------------------------------------------------------

TEST_F(Console, VersionAndShortUsageErrors) {
    const Result version = console({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(linesOf(version.out).size(), 1) << version.out.toStdString();
    EXPECT_TRUE(version.out.startsWith("brevanto-console ")) << version.out.toStdString();

    const struct {
        const char* name;
        QStringList arguments;
        const char* message;
    } cases[] = {
        {"unknown option",
         {"run", "--action", "a.xml", "--input", "in.csv", "--frobnicate"},
         "--frobnicate"},
        {"missing argument", {"run", "--action"}, "'--action' needs a value"},
        {"missing input", {"run", "--action", "a.xml"}, "needs --input"},
        {"no command", {}, "no command"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = console(c.arguments);
        EXPECT_EQ(r.exitCode, badUsageOrInput);
        EXPECT_LE(linesOf(r.err).size(), 5) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith("error: ")) << r.err.toStdString();
        EXPECT_TRUE(linesOf(r.err).first().contains(c.message)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("--help")) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

TEST_F(Console, QuietKeepsWarningsAndErrorsOnly) {
    // The second name has 12 characters where 8 fit, so the run has a warning to print and --quiet
    // has something it must not swallow.
    const Result r = load("ID:int,NAME,N:int\n1,one,10\n2,far too long,20\n", {"--quiet"});
    EXPECT_EQ(r.exitCode, rowsLeftOut) << r.err.toStdString();
    EXPECT_EQ(linesStartingWith(r.err, "info: "), 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("warning: 1 row of the input left out")) << r.err.toStdString();
    EXPECT_EQ(countOf("T"), "1");
    // Lines that begin with two spaces continue the message above them and are allowed along with
    // hints; anything else would be chatter that --quiet should have held back.
    for (const QByteArray& line : linesOf(r.err))
        EXPECT_TRUE(line.startsWith("warning: ") || line.startsWith("error: ") ||
                    line.startsWith("  ") || line.startsWith("hint: "))
            << line.toStdString();
}

}  // namespace
