// One password, every mode of the writer: the script echo, FastLoad's output,
// warnings and failures, both reports, saving with and without clear
// passwords. The password reaches FastLoad on its standard input and nowhere
// else: not the logs, the output rows, FastLoad's command line or
// environment, the stand-in's output, or any file (the action file holds only
// the scrambled record).
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QProcess>
#include <QUuid>
#include <algorithm>
#include <functional>

#include "tests/e2e_support.h"

using namespace e2e;

namespace {

// Whether `holds` finds what it looks for in any writable byte of a
// process's memory, by its map, in pieces that overlap by more than what is
// looked for. Regions beyond 64 MiB are passed over: a small program's data
// is far less, and a sanitizer's reserved shadow is terabytes of nothing.
bool memoryHolds(qint64 pid, const std::function<bool(const QByteArray&)>& holds) {
    constexpr qint64 piece = 4 << 20;
    constexpr qint64 overlap = 4096;
    constexpr qulonglong largestRegion = qulonglong{64} << 20;
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    QFile mem(QStringLiteral("/proc/%1/mem").arg(pid));
    if (!maps.open(QIODevice::ReadOnly) || !mem.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // What a program writes is in its private writable memory.
        if (fields.size() < 2 || !fields[1].startsWith("rw")) continue;
        const QList<QByteArray> range = fields[0].split('-');
        if (range.size() != 2) continue;
        const qulonglong from = range[0].toULongLong(nullptr, 16);
        const qulonglong to = range[1].toULongLong(nullptr, 16);
        if (to <= from || to - from > largestRegion) continue;
        for (qulonglong at = from; at < to; at += piece - overlap) {
            if (!mem.seek(static_cast<qint64>(at))) break;
            const qint64 size = std::min<qint64>(piece, static_cast<qint64>(to - at));
            if (holds(mem.read(size))) return true;
            if (at + static_cast<qulonglong>(size) >= to) break;
        }
    }
    return false;
}

class Secrets : public ::testing::Test {
protected:
    // Unique to this run, so that a find is never a coincidence.
    const QByteArray password = "Pw-" + QUuid::createUuid().toByteArray(QUuid::Id128).left(20);
    Workspace ws;
    QByteArray everythingShown;  // logs and standard output of every run

    // Where the password must not be: as UTF-8 and as the UTF-16 of host cells.
    bool holdsPassword(const QByteArray& bytes) const {
        const QString text = QString::fromUtf8(password);
        const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        return bytes.contains(password) || bytes.contains(utf16);
    }

    Result console(const QStringList& args) {
        const Result r = run(binary("brevanto-console"), args);
        everythingShown += r.out + r.err;
        return r;
    }

    // Clear action files live outside the workspace: the workspace never holds
    // the clear password.
    QTemporaryDir clearDir;

    QString clearAction(const QByteArray& attributes, const QByteArray& children) {
        const QString clear = clearDir.filePath(QStringLiteral("clear.xml"));
        writeFile(clear, "<TeradataWriter fastLoadPath='" + binary("fastload-sim").toUtf8() +
                             "' flOptions='--db " + ws.db().toUtf8() +
                             "' tableName='T' login='loader' ep='0' password='" + password + "' " +
                             attributes + ">" + children + "</TeradataWriter>");
        return clear;
    }

    // The action as a save stores it, the password scrambled.
    QString action(const QByteArray& attributes, const QByteArray& children) {
        const QString clear = clearAction(attributes, children);
        const Result saved = console({"save", "--action", clear});
        EXPECT_EQ(saved.exitCode, 0) << saved.err.toStdString();
        EXPECT_TRUE(saved.out.contains(" password='")) << saved.out.toStdString();
        static int count = 0;
        const QString file = ws.path(("action" + std::to_string(++count) + ".xml").c_str());
        writeFile(file, saved.out);
        return file;
    }
};

const QByteArray createTable =
    "<CreateTable>CREATE MULTISET TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(8), PICK CHAR(1)) "
    "UNIQUE PRIMARY INDEX (ID)</CreateTable>"
    "<Definitions><Def name='NAME' len='8'/><Def name='PICK' len='1'/></Definitions>";

TEST_F(Secrets, PasswordAppearsOnlyOnFastLoadsStandardInput) {
    ASSERT_TRUE(ws.addUser("loader", password));
    writeFile(ws.path("in.csv"),
              "ID:int,NAME,PICK\n1,one,y\n2,far too long,y\n3,three,n\n4,four,y\n");

    // A load in every verbose mode, with a rejected row (a warning), the long
    // report, and FastLoad's command line and environment read while it runs.
    const QString verbose = action("outputScript='1' debug='1'", createTable);
    {
        QProcess p;
        p.start(binary("brevanto-console"), {"run", "--action", verbose, "--input",
                                             ws.path("in.csv"), "--output", ws.path("out.csv")});
        ASSERT_TRUE(p.waitForStarted(10000));
        bool seen = false;
        qint64 janitor = 0;
        waitUntil(
            [&] {
                for (qint64 child : childrenOf(p.processId())) {
                    const QByteArray cmdline =
                        readFile(QStringLiteral("/proc/%1/cmdline").arg(child));
                    const QByteArray environ =
                        readFile(QStringLiteral("/proc/%1/environ").arg(child));
                    if (cmdline.isEmpty()) continue;
                    // Every child of the host is looked at; FastLoad must be among them.
                    EXPECT_FALSE(holdsPassword(cmdline)) << "on a child's command line";
                    EXPECT_FALSE(holdsPassword(environ)) << "in a child's environment";
                    seen |= cmdline.contains("fastload-sim");
                    // The janitor is a program of its own, not a copy of the
                    // console's memory, and holds no password.
                    const QString exe =
                        QFileInfo(QStringLiteral("/proc/%1/exe").arg(child)).symLinkTarget();
                    if (exe.endsWith(QStringLiteral("/brevanto-name-janitor"))) janitor = child;
                }
                // The janitor is forked before FastLoad starts but may not
                // have become its own program yet when FastLoad is first seen.
                return (seen && janitor > 0) || p.state() == QProcess::NotRunning;
            },
            30000);
        // It lives as long as the console, which is still loading.
        EXPECT_GT(janitor, 0) << "the janitor was among the children";
        if (janitor > 0) {
            EXPECT_FALSE(memoryHolds(janitor, [&](const QByteArray& bytes) {
                return holdsPassword(bytes);
            })) << "in the janitor";
        }
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_TRUE(seen) << "FastLoad ran too briefly to be looked at";
        const QByteArray err = p.readAllStandardError();
        everythingShown += p.readAllStandardOutput() + err;
        // The row the writer rejected is left out of the table.
        ASSERT_EQ(p.exitCode(), 3) << err.toStdString();
        EXPECT_TRUE(err.contains("FastLoad Script:")) << err.toStdString();
        EXPECT_TRUE(err.contains("FastLoad output=")) << err.toStdString();
        EXPECT_TRUE(err.contains("logon 127.0.0.1/loader,")) << "the stand-in echoes the logon";
        EXPECT_TRUE(err.contains("Fastload Warning")) << err.toStdString();
        EXPECT_TRUE(err.contains("Records Loaded=3")) << err.toStdString();
    }

    // The short report: every row skipped, nothing loaded.
    const Result skipped =
        console({"run", "--action",
                 action("outputScript='1' debug='1' writeAllRows='0' testCol='PICK' testValue='x'",
                        createTable),
                 "--input", ws.path("in.csv"), "--output", "-"});
    EXPECT_EQ(skipped.exitCode, 0) << skipped.err.toStdString();
    EXPECT_TRUE(skipped.err.contains("Records sent to FastLoad=0")) << skipped.err.toStdString();

    // Failures: a job that FastLoad refuses (with its output logged), bad
    // input, and pass-through.
    const Result refused =
        console({"run", "--action",
                 action("outputScript='1' debug='1'",
                        "<CreateTable>CREATE TABLE T (ID NOSUCHTYPE)</CreateTable>"),
                 "--input", ws.path("in.csv")});
    EXPECT_EQ(refused.exitCode, 1) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("FastLoad output=")) << refused.err.toStdString();
    // Its DROP TABLE stays done.
    EXPECT_TRUE(saidAsHeld(refused.err, tableHeld(ws.db(), "T", "3")));
    writeFile(ws.path("bad.csv"), "ID:int,NAME,PICK\n1,a,y\nx,b,y\n");
    const Result badInput = console({"run", "--action", verbose, "--input", ws.path("bad.csv")});
    EXPECT_EQ(badInput.exitCode, 2) << badInput.err.toStdString();
    const Result passed = console({"run", "--action", verbose, "--input", ws.path("in.csv"),
                                   "--output", ws.path("passed.csv"), "--pass-through-only"});
    EXPECT_EQ(passed.exitCode, 0) << passed.err.toStdString();

    // Saving: scrambled by default; in clear only when asked for, and then
    // only on standard output, where the caller wanted it.
    const Result scrambled = console({"save", "--action", verbose});
    EXPECT_EQ(scrambled.exitCode, 0);
    EXPECT_TRUE(scrambled.out.contains(" password='")) << scrambled.out.toStdString();
    const Result keptScrambled = console({"save", "--action", verbose, "--plain-text-passwords"});
    EXPECT_EQ(keptScrambled.exitCode, 0);
    EXPECT_TRUE(keptScrambled.out.contains(" password='"))
        << "the record itself, as the host reads it";
    const Result clear =
        run(binary("brevanto-console"),
            {"save", "--action", clearAction("outputScript='1' debug='1'", createTable),
             "--plain-text-passwords"});
    EXPECT_EQ(clear.exitCode, 0);
    EXPECT_TRUE(clear.out.contains(" password='" + password + "'")) << clear.out.toStdString();
    EXPECT_FALSE(holdsPassword(clear.err));

    EXPECT_FALSE(holdsPassword(everythingShown)) << everythingShown.toStdString();

    // No file of the workspace (actions, inputs, outputs, the database with
    // its account) holds it, nor the settings store of this test run.
    QStringList searched;
    for (const QString& root : {ws.dir.path(), qEnvironmentVariable("XDG_CONFIG_HOME")}) {
        if (root.isEmpty()) continue;
        QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            searched << QFileInfo(file).fileName();
            EXPECT_FALSE(holdsPassword(readFile(file))) << file.toStdString();
        }
    }
    EXPECT_TRUE(searched.contains(QStringLiteral("load.db")) &&
                searched.contains(QStringLiteral("out.csv")))
        << searched.join(' ').toStdString();
}

// "<Password>" in CreateTable is the user's own choice, and FastLoad repeats
// the statement: in its echo (debug='1') and in a syntax error about it (on
// its standard error, which the console shows without debug too). Each such
// line shows the mask where the password was.
TEST_F(Secrets, FastLoadsRepetitionsOfThePasswordAreHidden) {
    // One word: a syntax error names the whole of it as the token it found.
    const QByteArray word = "Pw" + QUuid::createUuid().toByteArray(QUuid::Id128).left(20);
    const struct {
        const char* name;
        QByteArray secret;
        QByteArray createTable;
        QByteArray debug;
        int exitCode;
        QByteArray shown;
    } cases[] = {
        {"the echo of a CREATE that holds it", password,
         "CREATE TABLE T (ID INTEGER NOT NULL, \"&lt;Password&gt;\" INTEGER)", "1", 0,
         "CREATE TABLE T (ID INTEGER NOT NULL, \"********\" INTEGER);"},
        {"a syntax error that names it, without debug", word,
         "CREATE TABLE T (ID INTEGER NOT NULL, NAME &lt;Password&gt;)", "0", 1,
         "the data type '********' is not supported"},
        {"a syntax error that names it, with debug", word,
         "CREATE TABLE T (ID INTEGER NOT NULL, NAME &lt;Password&gt;)", "1", 1,
         "Syntax error in line 8: the data type '********' is not supported"},
    };
    writeFile(ws.path("in.csv"), "ID:int\n1\n2\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ws.addUser("loader", c.secret));
        const QString clear = clearDir.filePath(QStringLiteral("create.xml"));
        writeFile(clear, "<TeradataWriter fastLoadPath='" + binary("fastload-sim").toUtf8() +
                             "' flOptions='--db " + ws.db().toUtf8() +
                             "' tableName='T' login='loader' ep='0' password='" + c.secret +
                             "' debug='" + c.debug + "'><CreateTable>" + c.createTable +
                             "</CreateTable></TeradataWriter>");
        const Result r = run(binary("brevanto-console"),
                             {"run", "--action", clear, "--input", ws.path("in.csv")});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_FALSE((r.out + r.err).contains(c.secret)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.shown)) << r.err.toStdString();
    }
}

struct Injection {
    const char* name;
    QByteArray attributes;  // beside fastLoadPath, ep and password
    QByteArray children;
    QByteArray csv;
};

void PrintTo(const Injection& c, std::ostream* os) { *os << c.name; }

class PlaceholderInjection : public Secrets, public ::testing::WithParamInterface<Injection> {};

// A "<Password>" that arrives inside another value is that value's text, not
// the password's place: with every echo on, neither the console nor the
// stand-in shows the password, whatever the run's outcome.
TEST_P(PlaceholderInjection, NeverShowsThePassword) {
    const Injection& c = GetParam();
    ASSERT_TRUE(ws.addUser("loader", password));
    writeFile(ws.path("in.csv"), c.csv);
    QByteArray attributes = c.attributes;
    attributes.replace("$DB", ws.db().toUtf8());
    const QString clear = clearDir.filePath(QStringLiteral("injection.xml"));
    writeFile(clear, "<TeradataWriter fastLoadPath='" + binary("fastload-sim").toUtf8() +
                         "' ep='0' password='" + password + "' outputScript='1' debug='1' " +
                         attributes + ">" + c.children + "</TeradataWriter>");
    for (const bool quiet : {false, true}) {
        QStringList args = {"run",      "--action", clear, "--input", ws.path("in.csv"),
                            "--output", "-"};
        if (quiet) args << "--quiet";
        const Result r = console(args);
        EXPECT_FALSE(r.crashed) << r.err.toStdString();
        EXPECT_FALSE(holdsPassword(r.out + r.err)) << r.err.toStdString();
    }
}

const QByteArray plainCreate =
    "<CreateTable>CREATE TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(8)) UNIQUE PRIMARY INDEX "
    "(ID)</CreateTable><Definitions><Def name='NAME' len='8'/></Definitions>";

INSTANTIATE_TEST_SUITE_P(
    Values, PlaceholderInjection,
    ::testing::Values(
        Injection{"AColumnName",
                  "flOptions='--db $DB' tableName='T' login='loader' checkColumnNames='0'",
                  "<CreateTable>CREATE TABLE T (ID INTEGER NOT NULL) UNIQUE PRIMARY INDEX "
                  "(ID)</CreateTable>",
                  "ID:int,<Password>\n1,a\n"},
        Injection{"TheLogin", "flOptions='--db $DB' tableName='T' login='&lt;Password&gt;'",
                  plainCreate, "ID:int,NAME\n1,a\n"},
        Injection{"TheTdpid",
                  "flOptions='--db $DB' tableName='T' login='loader' tdPID='&lt;password&gt;'",
                  plainCreate, "ID:int,NAME\n1,a\n"},
        Injection{"TheTableName",
                  "flOptions='--db $DB' tableName='T&lt;Password&gt;' login='loader'", plainCreate,
                  "ID:int,NAME\n1,a\n"},
        Injection{
            "TheCreateTextsPlaceholders",
            "flOptions='--db $DB' tableName='T' login='&lt;CreateTable&gt;'",
            "<CreateTable>CREATE TABLE T (ID INTEGER NOT NULL) -- &lt;Login&gt;</CreateTable>",
            "ID:int\n1\n"},
        Injection{"TheOptions",
                  "flOptions='--db $DB &lt;Password&gt;' tableName='T' login='loader'", plainCreate,
                  "ID:int,NAME\n1,a\n"}),
    [](const ::testing::TestParamInfo<Injection>& info) { return std::string(info.param.name); });

}  // namespace
