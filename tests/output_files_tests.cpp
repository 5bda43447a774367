// The console's output and rejects files against what a user's folder holds:
// a path that cannot be written is refused before anything is loaded, a
// replaced file keeps who may read it, a standard output whose reader has
// gone is an error with a documented status, and a rejected record is kept
// whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>

#include "tests/e2e_support.h"

using namespace e2e;

namespace {

const QByteArray password = "output-Files-Pw-2208";

const QByteArray createTable =
    "<CreateTable>CREATE MULTISET TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(20)) "
    "UNIQUE PRIMARY INDEX (ID)</CreateTable><Definitions><Def name='NAME' len='20'/></Definitions>";

class OutputFiles : public ::testing::Test {
protected:
    Workspace ws;
    QString actionFile;

    void SetUp() override {
        ASSERT_TRUE(ws.addUser("loader", password));
        actionFile =
            ws.action("tableName='T' login='loader' password='" + password + "'", createTable);
        // An earlier load that a refused run must leave as it is.
        writeFile(ws.path("in.csv"), "ID:int,NAME\n7,earlier\n8,earlier\n");
        const Result first = runWith({});
        ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
        writeFile(ws.path("in.csv"), "ID:int,NAME\n1,a\n2,b\n3,c\n");
    }

    Result runWith(const QStringList& extra) {
        return run(
            binary("brevanto-console"),
            QStringList{"run", "--action", actionFile, "--input", ws.path("in.csv")} + extra);
    }

    std::string rowsInTable() { return scalar(ws.db(), "SELECT COUNT(*) FROM T"); }

    // Every name in the workspace, hidden ones too.
    QStringList names() const {
        return QDir(ws.dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }
};

// ---- Paths that cannot be written ---------------------------------------------

TEST_F(OutputFiles, AnOutputThatCannotBeWrittenIsRefusedBeforeAnythingIsLoaded) {
    ASSERT_TRUE(QDir(ws.dir.path()).mkdir("folder"));
    const QString tooLong = ws.dir.filePath(QString(256, QLatin1Char('n')));
    const struct {
        const char* what;
        QString option;
        QString path;
        const char* cause;
    } cases[] = {
        {"an output that is a folder", "--output", ws.path("folder"), "Is a directory"},
        {"a rejects file that is a folder", "--rejects", ws.path("folder"), "Is a directory"},
        {"an output name too long for the folder", "--output", tooLong, "File name too long"},
        {"a rejects name too long for the folder", "--rejects", tooLong, "File name too long"},
        {"an output in a folder that is not there", "--output", ws.path("missing/out.csv"),
         "No such file"},
    };
    const QStringList before = names();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = runWith({c.option, c.path});
        const std::string err = r.err.toStdString();
        EXPECT_EQ(r.exitCode, 2) << err;
        EXPECT_TRUE(r.err.contains(("error: " + c.path + ": cannot open for writing: ").toUtf8()))
            << err;
        EXPECT_TRUE(r.err.contains(c.cause)) << err;
        EXPECT_FALSE(r.err.contains("FastLoad T")) << "no load was started: " << err;
        EXPECT_FALSE(r.err.contains("incomplete")) << err;
        EXPECT_EQ(rowsInTable(), "2");
        EXPECT_EQ(names(), before) << "nothing left beside the target";
    }
}

// ---- Who may read a replaced file ----------------------------------------------

TEST_F(OutputFiles, AReplacedOutputKeepsItsModeAndOwner) {
    const bool root = ::geteuid() == 0;
    const QByteArray out = ws.path("out.csv").toUtf8();
    const QByteArray rejects = ws.path("rejects.csv").toUtf8();
    writeFile(ws.path("out.csv"), "earlier output\n");
    writeFile(ws.path("rejects.csv"), "earlier rejects\n");
    ASSERT_EQ(::chmod(out.constData(), 0600), 0);
    ASSERT_EQ(::chmod(rejects.constData(), 0640), 0);
    if (root) {
        ASSERT_EQ(::chown(out.constData(), 4321, 4322), 0);
    }

    const Result r = runWith({"--output", ws.path("out.csv"), "--rejects", ws.path("rejects.csv")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(out.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "a private output stays private";
    if (root) {
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4322u);
    }
    ASSERT_EQ(::stat(rejects.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_TRUE(
        readFile(ws.path("out.csv")).startsWith("ID:int,NAME,FASTLOAD_STATUS:int\n1,a,0\n"));

    // A new file gets what the umask gives, as any new file there.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const Result fresh = runWith({"--output", ws.path("new.csv")});
    ASSERT_EQ(fresh.exitCode, 0) << fresh.err.toStdString();
    ASSERT_EQ(::stat(ws.path("new.csv").toUtf8().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

// ---- A standard output whose reader has gone -----------------------------------

TEST_F(OutputFiles, AStandardOutputClosedByItsReaderEndsWithAnErrorAndStatusTwo) {
    // More output than a pipe holds, so that the console writes after head
    // has gone.
    QByteArray csv = "ID:int,NAME\n";
    for (int i = 1; i <= 60000; ++i) csv += QByteArray::number(i) + ",some name\n";
    writeFile(ws.path("in.csv"), csv);
    const Result r =
        run(QStringLiteral("bash"),
            {"-c",
             "\"$0\" run --action \"$1\" --input \"$2\" --output - 2>\"$3\" | head -1; "
             "echo \"status ${PIPESTATUS[0]}\"",
             binary("brevanto-console"), actionFile, ws.path("in.csv"), ws.path("console.err")});
    const QByteArray err = readFile(ws.path("console.err"));
    EXPECT_EQ(r.out, "ID:int,NAME,FASTLOAD_STATUS:int\nstatus 2\n") << err.toStdString();
    EXPECT_TRUE(err.contains("error: standard output: cannot write: Broken pipe"))
        << err.toStdString();
    EXPECT_TRUE(err.contains("error: the run stops; nothing of it is loaded")) << err.toStdString();
    EXPECT_EQ(rowsInTable(), "2");
}

// ---- An output named by one of the console's descriptors -------------------------

// "--output /dev/stdout > file 2>&1": the rows go to the file the shell opened,
// beside the log and without overwriting it; nothing is put in place of the
// name's link. /dev/fd/1 is the same descriptor as /dev/stdout, but a build
// that replaced it could not harm the machine's /dev.
TEST_F(OutputFiles, AnOutputNamedByADescriptorIsWrittenThroughIt) {
    for (const char* name : {"/dev/fd/1", "/proc/self/fd/1"}) {
        SCOPED_TRACE(name);
        const Result r =
            run(QStringLiteral("bash"),
                {"-c",
                 "\"$0\" run --action \"$1\" --input \"$2\" --output \"$4\" >\"$3\" 2>&1; "
                 "echo \"status $?\"",
                 binary("brevanto-console"), actionFile, ws.path("in.csv"), ws.path("both.txt"),
                 QString::fromUtf8(name)});
        const QByteArray both = readFile(ws.path("both.txt"));
        EXPECT_EQ(r.out, "status 0\n") << both.toStdString();
        EXPECT_TRUE(both.contains("ID:int,NAME,FASTLOAD_STATUS:int\n1,a,0\n2,b,0\n3,c,0\n"))
            << both.toStdString();
        EXPECT_TRUE(both.startsWith("warning: FastLoad: RowSize=")) << both.toStdString();
        EXPECT_TRUE(both.contains("info: 3 rows loaded into the table \"T\"\n"))
            << both.toStdString();
        EXPECT_EQ(rowsInTable(), "3");
    }
}

// ---- Rejected records ------------------------------------------------------------

TEST_F(OutputFiles, ARecordWithMoreFieldsThanTheHeaderIsRejectedWhole) {
    writeFile(ws.path("in.csv"), "ID:int,NAME\n1,a\n2,b,extra,\"x,y\"\n3,c\n");
    const Result r = runWith({"--max-bad-rows", "1", "--rejects", ws.path("rejects.csv")});
    EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
    const QByteArray rejects = readFile(ws.path("rejects.csv"));
    // line,reason,record: the record quoted as one field, its quotes doubled.
    EXPECT_TRUE(rejects.contains("\n3,")) << rejects.toStdString();
    EXPECT_TRUE(rejects.endsWith(",\"2,b,extra,\"\"x,y\"\"\"\n")) << rejects.toStdString();
    EXPECT_EQ(rowsInTable(), "2");
}

}  // namespace

namespace {

// ---- A rejects file that cannot be written ----------------------------------------

// /dev/full takes the open and fails every write with "No space left on
// device", as a full disk does; enough bad rows to get past any buffer.
TEST_F(OutputFiles, ARejectsFileThatCannotBeWrittenIsSaidOnceWithItsOwnHint) {
    QByteArray csv = "ID:int,NAME\n";
    for (int i = 1; i <= 50000; ++i) csv += "x" + QByteArray::number(i) + ",bad\n";
    writeFile(ws.path("in.csv"), csv);
    const Result r =
        runWith({"--max-bad-rows", "1000000", "--rejects", QStringLiteral("/dev/full")});
    const std::string err = r.err.toStdString();
    EXPECT_EQ(r.exitCode, 2) << err;
    EXPECT_EQ(r.err.count("error: /dev/full: cannot write: "), 1) << err;
    EXPECT_TRUE(r.err.contains("hint: the error above names the file that could not be written"))
        << err;
    EXPECT_FALSE(r.err.contains("--max-bad-rows")) << err;
    EXPECT_EQ(rowsInTable(), "2");
}

// ---- An input without rows -----------------------------------------------------------

// FastLoad is started by the first row: without one the table keeps its rows,
// and the closing lines say so. A header with or without its line end.
TEST_F(OutputFiles, AnInputWithoutRowsSaysThatTheTableWasLeftAsItWas) {
    for (const QByteArray& csv : {QByteArray("ID:int,NAME\n"), QByteArray("ID:int,NAME")}) {
        SCOPED_TRACE(csv.toStdString());
        writeFile(ws.path("in.csv"), csv);
        const Result r = runWith({});
        const std::string err = r.err.toStdString();
        EXPECT_EQ(r.exitCode, 0) << err;
        EXPECT_TRUE(
            r.err.contains("info: no row was read: FastLoad did not start, and the "
                           "table \"T\" was left as it was\n"))
            << err;
        EXPECT_EQ(rowsInTable(), "2");
    }
}

}  // namespace
