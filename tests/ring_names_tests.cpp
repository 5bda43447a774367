// The ring's names and space against what a user or a service manager can do
// to the console: a /dev/shm too small for the ring, and a kill of the whole
// process group. A lack of space is one clear creation failure before
// anything is loaded; whatever a group kill leaves is gone at the latest
// when the next load starts.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QProcess>
#include <charconv>

#include "tests/e2e_support.h"

using namespace e2e;

namespace {

const QByteArray password = "names-Pass-3817";
const QByteArray actionAttributes = "tableName='T' login='loader' password='" + password + "'";
const QByteArray createTable =
    "<CreateTable>CREATE MULTISET TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(20)) "
    "UNIQUE PRIMARY INDEX (ID)</CreateTable>";

std::string csvRows(int rows) {
    std::string text = "ID:int,NAME\n";
    char number[16];
    for (int i = 1; i <= rows; ++i) {
        text.append(number, std::to_chars(number, number + sizeof number, i).ptr);
        text += ",row\n";
    }
    return text;
}

// Why a private mount namespace cannot be had here, or empty when it can.
QString privateMountsRefused() {
    const Result r = run(QStringLiteral("unshare"), {"-m", "--propagation", "private", "true"});
    if (r.exitCode == 0 && !r.crashed) return QString();
    return QStringLiteral("unshare -m is not permitted here: ") + QString::fromUtf8(r.err).trimmed();
}

class RingNames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ws.addUser("loader", password));
        writeFile(ws.path("few.csv"), QByteArray::fromStdString(csvRows(3)));
        writeFile(ws.path("many.csv"), QByteArray::fromStdString(csvRows(400000)));
        before = oursInDevShm();
    }
    QStringList runArgs(const char* input) {
        return {"run", "--action", ws.action(actionAttributes, createTable), "--input",
                ws.path(input), "--output", ws.path("out.csv")};
    }
    Workspace ws;
    QStringList before;
};

struct SpaceCase {
    const char* name;
    const char* tmpfsSize;  // what /dev/shm holds in the private mount
};

void PrintTo(const SpaceCase& c, std::ostream* os) { *os << c.name; }

class TooLittleSpace : public RingNames, public ::testing::WithParamInterface<SpaceCase> {};

// Space for the counters but not for the 1 MiB mapping: the mapping's pages
// are taken when it is made, so the run fails there, once and clearly, and
// no SIGBUS comes later.
TEST_P(TooLittleSpace, IsOneClearCreationFailure) {
    const QString refused = privateMountsRefused();
    if (!refused.isEmpty()) GTEST_SKIP() << refused.toStdString();
    QStringList args = {"-m", "--propagation", "private", "sh", "-c",
                        QStringLiteral("mount -t tmpfs -o size=%1 tmpfs /dev/shm && exec \"$0\" \"$@\"")
                            .arg(QString::fromLatin1(GetParam().tmpfsSize)),
                        binary("brevanto-console")};
    args << runArgs("few.csv");
    const Result r = run(QStringLiteral("unshare"), args);
    const std::string log = r.err.toStdString();
    EXPECT_FALSE(r.crashed) << log;
    EXPECT_EQ(r.exitCode, 1) << log;
    EXPECT_EQ(r.err.count("Cannot create Shared Memory Window("), 1) << log;
    EXPECT_TRUE(r.err.contains("error: Cannot create Shared Memory Window(1)")) << log;
    EXPECT_TRUE(r.err.contains("posix_fallocate")) << log;
    EXPECT_FALSE(r.err.contains("FastLoad T")) << "no load was announced: " << log;
    EXPECT_EQ(scalar(ws.db(), "SELECT count(*) FROM sqlite_master WHERE name = 'T'"), "0")
        << "FastLoad never ran";
}

INSTANTIATE_TEST_SUITE_P(Sizes, TooLittleSpace,
                         ::testing::Values(SpaceCase{"A24KiB", "24k"}, SpaceCase{"A512KiB", "512k"},
                                           SpaceCase{"A1000KiB", "1000k"}),
                         [](const ::testing::TestParamInfo<SpaceCase>& info) {
                             return info.param.name;
                         });

struct GroupKillCase {
    const char* name;
    int signalNumber;
    bool waitForTheRing;  // else the kill comes as soon as the console runs
};

void PrintTo(const GroupKillCase& c, std::ostream* os) { *os << c.name; }

class GroupKill : public RingNames, public ::testing::WithParamInterface<GroupKillCase> {};

TEST_P(GroupKill, LeavesNoNameBeyondTheNextLoad) {
    const GroupKillCase& c = GetParam();
    QProcess console;
    console.setStandardOutputFile(QProcess::nullDevice());
    console.setStandardErrorFile(ws.path("console.err"));
    // A group of its own, as a terminal or a service manager gives it, so that
    // the kill reaches everything the console started and nothing else.
    console.setChildProcessModifier([] { ::setpgid(0, 0); });
    console.start(binary("brevanto-console"), runArgs("many.csv"));
    ASSERT_TRUE(console.waitForStarted(10000));
    const qint64 pid = console.processId();
    QStringList ringNames;
    if (c.waitForTheRing) {
        ASSERT_TRUE(waitUntil([&] { return !ringsMappedBy(pid).isEmpty(); }, 30000))
            << readFile(ws.path("console.err")).toStdString();
        for (const QString& ring : ringsMappedBy(pid)) ringNames << devShmNamesOfRing(ring);
    }
    ASSERT_EQ(::kill(static_cast<pid_t>(-pid), c.signalNumber), 0);
    ASSERT_TRUE(console.waitForFinished(30000));
    EXPECT_EQ(console.exitStatus(), QProcess::CrashExit);
    // The janitor outlived the group: a ring it knew of goes at once.
    EXPECT_TRUE(waitUntil([&] { return stillInDevShm(ringNames).isEmpty(); }, 2000))
        << "left in /dev/shm: " << stillInDevShm(ringNames).join(' ').toStdString();

    // Whatever the janitor never heard of goes with the next load.
    const Result next = run(binary("brevanto-console"), runArgs("few.csv"));
    EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
    EXPECT_EQ(leftoversSince(before), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Moments, GroupKill,
    ::testing::Values(GroupKillCase{"KillAsTheRingIsMade", SIGKILL, true},
                      GroupKillCase{"QuitAsTheRingIsMade", SIGQUIT, true},
                      GroupKillCase{"KillAtOnce", SIGKILL, false},
                      GroupKillCase{"QuitAtOnce", SIGQUIT, false}),
    [](const ::testing::TestParamInfo<GroupKillCase>& info) { return info.param.name; });

}  // namespace
