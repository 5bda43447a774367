// The product as a user installs it on Windows: bin/ copied into a folder
// with blanks (as under "C:\Program Files"), the data in another folder with
// blanks and non-ASCII names. The copied console loads the plug-in beside
// itself, which starts the copied FastLoad stand-in; the companion library is
// named in the script by its short path.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "platform/process_handle.h"
#include "platform/program_paths.h"
#include "platform/tests/support/testkit.h"
#include "tests/e2e_support.h"

using namespace e2e;

namespace {

const QByteArray password = "inst-Pass-4417";

const QByteArray createTable =
    "<CreateTable>CREATE MULTISET TABLE SALES (ID INTEGER NOT NULL, QTY SMALLINT, NAME VARCHAR(20) "
    "CHARACTER SET UNICODE) UNIQUE PRIMARY INDEX (ID)</CreateTable>"
    "<Definitions><Def name='NAME' len='20'/><Def name='QTY' len='1' t='4'/></Definitions>";

const QByteArray salesCsv =
    "ID:int,QTY:int,NAME\n"
    "1,5,plain\n"
    "2,,\"Grüße, 東京\"\n"
    "3,40000,too big qty\n"            // SMALLINT range: rejected (7)
    "4,1,this name is far too long\n"  // CHAR(20): rejected (2)
    "5,2,\"\"\n";

QByteArray manyRows(int count) {
    QByteArray csv = "ID:int,QTY:int,NAME\n";
    for (int i = 1; i <= count; ++i) csv += QByteArray::number(i) + ",1,name\n";
    return csv;
}

// The programs and every DLL they need, as CMake lists them.
QStringList productFiles() {
    return QString::fromUtf8(BREVANTO_PRODUCT_FILES).split(',', Qt::SkipEmptyParts);
}

class InstalledCopy : public ::testing::Test {
protected:
    QTemporaryDir root;
    QString install;
    QString data;

    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        install = root.filePath(QStringLiteral("Program Files/Brevanto Test"));
        data = root.filePath(QStringLiteral("My Data/Verkäufe 東京"));
        ASSERT_TRUE(QDir().mkpath(install));
        ASSERT_TRUE(QDir().mkpath(data));
        for (const QString& name : productFiles())
            ASSERT_TRUE(QFile::copy(binary(name.toUtf8().constData()), install + '/' + name))
                << name.toStdString();
        const Result user =
            run(program("fastload-sim"), {"--db", db(), "--add-user", "loader"}, password + "\n");
        ASSERT_EQ(user.exitCode, 0) << user.err.toStdString();
    }

    QString program(const char* name) const { return install + '/' + QString::fromUtf8(name); }
    QString db() const { return data + QStringLiteral("/Ziel Daten.db"); }
    QString dataFile(const char* name) const { return data + '/' + QString::fromUtf8(name); }

    // Every path in the action is a native one, with its blanks quoted.
    QString action(const QByteArray& extra) {
        const QByteArray xml =
            "<TeradataWriter tableName='SALES' login='loader' ep='0' outputScript='1' "
            "fastLoadPath='" +
            QDir::toNativeSeparators(program("fastload-sim")).toUtf8() +
            "' flOptions='--db &quot;" + QDir::toNativeSeparators(db()).toUtf8() + "&quot;' " +
            extra + ">" + createTable + "</TeradataWriter>";
        const QString file = dataFile("Aktion Laden.xml");
        writeFile(file, xml);
        return QDir::toNativeSeparators(file);
    }

    Result console(const QStringList& args) { return run(program("brevanto-console"), args); }
};

TEST_F(InstalledCopy, LoadsWithBlanksAndNonAsciiNamesAndRejectsBadRows) {
    writeFile(dataFile("Eingabe Zeilen.csv"), salesCsv);
    const Result load =
        console({"run", "--action", action("password='" + password + "'"), "--input",
                 QDir::toNativeSeparators(dataFile("Eingabe Zeilen.csv")), "--output",
                 QDir::toNativeSeparators(dataFile("Ausgabe Zeilen.csv"))});
    // Finished, with the rejected rows left out of the table.
    ASSERT_EQ(load.exitCode, 3) << load.err.toStdString();

    const std::vector<std::vector<std::string>> expected = {
        {"1", "5", "plain"}, {"2", "NULL", "Grüße, 東京"}, {"5", "2", ""}};
    EXPECT_EQ(query(db(), "SELECT ID, QTY, NAME FROM SALES ORDER BY ID"), expected)
        << load.err.toStdString();

    QList<QByteArray> statuses;
    const QList<QByteArray> lines = readFile(dataFile("Ausgabe Zeilen.csv")).trimmed().split('\n');
    for (int i = 1; i < lines.size(); ++i) statuses << lines[i].split(',').last().trimmed();
    EXPECT_EQ(statuses, (QList<QByteArray>{"0", "0", "7", "2", "0"}));

    // The DEFINE names the companion beside the console by its short path,
    // which stands in the script without quotes.
    const QString shortInstall =
        QString::fromStdString(platform::toShortPath(install.toStdString()));
    ASSERT_FALSE(shortInstall.isEmpty());
    EXPECT_FALSE(shortInstall.contains(' ')) << shortInstall.toStdString();
    EXPECT_TRUE(load.err.contains("inmod=" + shortInstall.toUtf8() + "/BrevantoTeradata.dll;"))
        << load.err.toStdString();
    EXPECT_FALSE(load.err.contains(password));
}

TEST_F(InstalledCopy, FastLoadEndingEarlyEndsTheRunWithAnError) {
    // The stand-in refuses the logon and ends before it takes a record, with
    // more rows to come than the ring holds.
    writeFile(dataFile("Viele Zeilen.csv"), manyRows(20000));
    const Result r = console({"run", "--action", action("password='not-the-one'"), "--input",
                              QDir::toNativeSeparators(dataFile("Viele Zeilen.csv"))});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("error: FastLoad: ")) << r.err.toStdString();
    EXPECT_EQ(scalar(db(), "SELECT COUNT(*) FROM sqlite_master WHERE name = 'SALES'"), "0");
}

// Without the companion library FastLoad could load neither its input module
// nor its notify exit: the run says which file is missing before it starts.
TEST_F(InstalledCopy, AMissingCompanionLibraryIsNamedBeforeFastLoadStarts) {
    ASSERT_TRUE(QFile::remove(program("BrevantoTeradata.dll")));
    writeFile(dataFile("Eingabe Zeilen.csv"), salesCsv);
    const Result r = console({"run", "--action", action("password='" + password + "'"), "--input",
                              QDir::toNativeSeparators(dataFile("Eingabe Zeilen.csv"))});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    // Named by its short path, as the script names it.
    EXPECT_TRUE(r.err.contains("error: Cannot run FastLoad: the companion library \""))
        << r.err.toStdString();
    EXPECT_TRUE(
        r.err.contains("\\BrevantoTeradata.dll\" that FastLoad loads as its input module "
                       "and notify exit is not there"))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.trimmed().endsWith(
        "hint: the companion library belongs beside the program that runs the plug-in, at the "
        "path the error names: install it there again"))
        << r.err.toStdString();
    EXPECT_EQ(scalar(db(), "SELECT COUNT(*) FROM sqlite_master WHERE name = 'SALES'"), "0");
}

// NUL is how Windows users throw output away: the load runs and nothing is
// written. CON and the other device names take no output file: refused
// before the load, with the table not made.
TEST_F(InstalledCopy, DeviceNamesAsTheOutput) {
    writeFile(dataFile("Eingabe Zeilen.csv"), salesCsv);
    const QString input = QDir::toNativeSeparators(dataFile("Eingabe Zeilen.csv"));
    const QString file = action("password='" + password + "'");
    for (const char* device : {"CON", "prn.csv"}) {
        SCOPED_TRACE(device);
        const Result refused =
            console({"run", "--action", file, "--input", input, "--output", device});
        EXPECT_EQ(refused.exitCode, 2) << refused.err.toStdString();
        EXPECT_TRUE(refused.err.contains("which no file can replace")) << refused.err.toStdString();
        EXPECT_EQ(scalar(db(), "SELECT COUNT(*) FROM sqlite_master WHERE name = 'SALES'"), "0");
    }
    const Result discarded =
        console({"run", "--action", file, "--input", input, "--output", "NUL", "--rejects",
                 QDir::toNativeSeparators(data + QStringLiteral("/nul.csv"))});
    EXPECT_EQ(discarded.exitCode, 3) << discarded.err.toStdString();
    EXPECT_EQ(scalar(db(), "SELECT COUNT(*) FROM SALES"), "3");
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/nul.csv")));
}

// A usage error shows the option as typed, in UTF-8 as every other line.
TEST_F(InstalledCopy, AUsageErrorIsPrintedInUtf8) {
    const Result r = console({"run", QStringLiteral("--gr\u00FC\u00DFe")});
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    EXPECT_TRUE(
        r.err.contains("--gr\xC3\xBC\xC3\x9F"
                       "e"))
        << r.err.toStdString();
}

TEST_F(InstalledCopy, KilledConsoleTakesFastLoadWithIt) {
    writeFile(dataFile("Viele Zeilen.csv"), manyRows(400000));
    QProcess p;
    p.setReadChannel(QProcess::StandardError);
    p.start(program("brevanto-console"),
            {"run", "--action", action("password='" + password + "'"), "--input",
             QDir::toNativeSeparators(dataFile("Viele Zeilen.csv"))});
    ASSERT_TRUE(p.waitForStarted(10000));
    QByteArray err;
    while (!err.contains("FastLoad SALES") && p.waitForReadyRead(30000))
        err += p.readAllStandardError();
    ASSERT_TRUE(err.contains("FastLoad SALES")) << err.toStdString();
    const std::vector<int64_t> children = testkit::childProcessIds(p.processId(), "fastload-sim");
    ASSERT_EQ(children.size(), 1u) << "FastLoad is the console's only child";
    const int64_t fastLoad = children[0];

    // Killed at once, as by the task manager: nothing of the console runs on,
    // but the job object it made ends FastLoad with it.
    p.kill();
    p.waitForFinished(10000);
    ASSERT_EQ(p.state(), QProcess::NotRunning);
    EXPECT_TRUE(waitUntil([&] { return !platform::processExists(fastLoad); }, 10000))
        << "FastLoad " << fastLoad << " still runs";
    EXPECT_EQ(scalar(db(), "SELECT COUNT(*) FROM sqlite_master WHERE name = 'SALES'"), "0")
        << "the killed job committed nothing";
}

// A FastLoad whose path is longer than the 259 characters Windows starts a
// program by is started by its short form (or its \\?\ form); where even
// that does not start (Wine's CreateProcess takes neither), the error says
// why instead of only "Check your path".
TEST_F(InstalledCopy, AFastLoadPathLongerThanWindowsTakesStillStarts) {
    QString deep = root.filePath(QStringLiteral("Lange Wege"));
    while (deep.size() < 300) deep += QStringLiteral("/ein ziemlich langer Ordnername");
    ASSERT_TRUE(QDir().mkpath(deep));
    for (const QString& name : productFiles())
        ASSERT_TRUE(QFile::copy(program(name.toUtf8().constData()), deep + '/' + name))
            << name.toStdString();
    const QString longPath = QDir::toNativeSeparators(deep + QStringLiteral("/fastload-sim.exe"));
    ASSERT_GT(longPath.size(), 260);
    writeFile(dataFile("Eingabe Zeilen.csv"), salesCsv);
    const QByteArray xml = "<TeradataWriter tableName='SALES' login='loader' ep='0' password='" +
                           password + "' fastLoadPath='" + longPath.toUtf8() +
                           "' flOptions='--db &quot;" + QDir::toNativeSeparators(db()).toUtf8() +
                           "&quot;'>" + createTable + "</TeradataWriter>";
    writeFile(dataFile("Lang.xml"), xml);
    const Result load =
        console({"run", "--action", QDir::toNativeSeparators(dataFile("Lang.xml")), "--input",
                 QDir::toNativeSeparators(dataFile("Eingabe Zeilen.csv"))});
    if (load.err.contains("Cannot run FastLoad")) {
        EXPECT_TRUE(
            load.err.contains("error: Cannot run FastLoad: Check your path to "
                              "\"FastLoad.exe\": the path is " +
                              QByteArray::number(longPath.size()) + " characters long"))
            << load.err.toStdString();
        EXPECT_EQ(load.exitCode, 1) << load.err.toStdString();
        return;
    }
    EXPECT_EQ(load.exitCode, 3) << load.err.toStdString();
    EXPECT_EQ(scalar(db(), "SELECT COUNT(*) FROM SALES"), "3") << load.err.toStdString();
}

}  // namespace
