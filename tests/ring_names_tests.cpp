// The ring's names and space against what a user or a service manager can do
// to the console: a /dev/shm too small for the ring, and a kill of the whole
// process group. A lack of space is one clear creation failure before
// anything is loaded; whatever a group kill leaves is gone at the latest
// when the next load starts.
#include <gtest/gtest.h>
#include <signal.h>

#include <QRegularExpression>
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
    return QStringLiteral("unshare -m is not permitted here: ") +
           QString::fromUtf8(r.err).trimmed();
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
        return {"run",
                "--action",
                ws.action(actionAttributes, createTable),
                "--input",
                ws.path(input),
                "--output",
                ws.path("out.csv")};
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
    QStringList args = {
        "-m",
        "--propagation",
        "private",
        "sh",
        "-c",
        QStringLiteral("mount -t tmpfs -o size=%1 tmpfs /dev/shm && exec \"$0\" \"$@\"")
            .arg(QString::fromLatin1(GetParam().tmpfsSize)),
        binary("brevanto-console")};
    // Quiet: the cause must be in the error line, not in an information line.
    args << runArgs("few.csv") << "--quiet";
    const Result r = run(QStringLiteral("unshare"), args);
    const std::string log = r.err.toStdString();
    EXPECT_FALSE(r.crashed) << log;
    EXPECT_EQ(r.exitCode, 1) << log;
    EXPECT_EQ(r.err.count("Cannot create Shared Memory Window("), 1) << log;
    EXPECT_TRUE(r.err.contains("error: Cannot create Shared Memory Window(1)")) << log;
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(
        QRegularExpression("error: Cannot create Shared Memory Window\\(1\\): "
                           "[^\n]*posix_fallocate[^\n]*No space left on device")))
        << log;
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
    const char* signalName;
    int signalNumber;
    bool waitForTheRing;  // else the kill comes as soon as the console runs
};

void PrintTo(const GroupKillCase& c, std::ostream* os) { *os << c.name; }

class GroupKill : public RingNames, public ::testing::WithParamInterface<GroupKillCase> {};

// In a private /dev/shm, so that only this run's names are counted: the
// console in a session and group of its own (as a terminal or a service
// manager starts it), the whole group killed, then one more load.
const char* const groupKillScript = R"sh(
mount -t tmpfs -o size=64m tmpfs /dev/shm || exit 99
ours() { ls /dev/shm | grep -c BrevantoTeradata; }
# A background command of a script starts with SIGQUIT ignored: env gives the
# console the default handling back, as a terminal's foreground job has it.
setsid env --default-signal=QUIT,INT "$0" run --action "$1" --input "$2" --output /dev/null \
  2>/dev/null & pid=$!
# Once the console runs (its own session made), the kill can reach its group.
i=0; while [ "$(readlink /proc/$pid/exe)" != "$(readlink -f "$0")" ] && [ $i -lt 3000 ]; do
  sleep 0.001; i=$((i + 1))
done
if [ "$5" = ring ]; then
  i=0; while [ "$(ours)" = 0 ] && kill -0 "$pid" 2>/dev/null && [ $i -lt 3000 ]; do
    sleep 0.01; i=$((i + 1))
  done
fi
kill -s "$4" -- -"$pid"
wait "$pid"
echo "consoleStatus $?"
i=0; while [ "$(ours)" != 0 ] && [ $i -lt 200 ]; do sleep 0.01; i=$((i + 1)); done
echo "afterKill $(ours)"
"$0" run --action "$1" --input "$3" --output /dev/null 2>/dev/null; echo "nextLoad $?"
echo "afterNext $(ours)"
)sh";

TEST_P(GroupKill, LeavesNoNameBeyondTheNextLoad) {
    const QString refused = privateMountsRefused();
    if (!refused.isEmpty()) GTEST_SKIP() << refused.toStdString();
    const GroupKillCase& c = GetParam();
    Result r;
    std::string out;
    // On a slow machine the load may be over before the kill is sent; then
    // there was nothing to kill, and the case is tried again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        r = run(QStringLiteral("unshare"),
                {"-m", "--propagation", "private", "bash", "-c", groupKillScript,
                 binary("brevanto-console"), ws.action(actionAttributes, createTable),
                 ws.path("many.csv"), ws.path("few.csv"), c.signalName,
                 c.waitForTheRing ? "ring" : "now"});
        out = r.out.toStdString();
        if (out.find("consoleStatus 0\n") == std::string::npos) break;
    }
    if (out.find("consoleStatus 0\n") != std::string::npos)
        GTEST_SKIP() << "the load was over before the kill, three times: " << out;
    ASSERT_EQ(r.exitCode, 0) << out << r.err.toStdString();
    EXPECT_NE(out.find("consoleStatus " + std::to_string(128 + c.signalNumber) + "\n"),
              std::string::npos)
        << "the group kill ended the console: " << out;
    // The janitor outlived the group: every name is adopted before it is
    // made, and none is made before the janitor has left the group, so every
    // name goes at once; a janitor slowed by a busy machine may still be at
    // its last one when the wait ends.
    if (c.waitForTheRing) {
        EXPECT_TRUE(out.find("afterKill 0\n") != std::string::npos ||
                    out.find("afterKill 1\n") != std::string::npos)
            << out;
    }
    // Whatever is left goes with the next load: a ring whose maker has ended
    // goes whatever its header says.
    EXPECT_NE(out.find("nextLoad 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("afterNext 0\n"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Moments, GroupKill,
    ::testing::Values(GroupKillCase{"KillAsTheRingIsMade", "KILL", SIGKILL, true},
                      GroupKillCase{"QuitAsTheRingIsMade", "QUIT", SIGQUIT, true},
                      GroupKillCase{"KillAtOnce", "KILL", SIGKILL, false},
                      GroupKillCase{"QuitAtOnce", "QUIT", SIGQUIT, false}),
    [](const ::testing::TestParamInfo<GroupKillCase>& info) { return info.param.name; });

struct MakingCase {
    const char* name;
    const char* call;  // the kill comes as the console enters this system call
    const char* when;  // for the when-th time
    bool janitor;
};

void PrintTo(const MakingCase& c, std::ostream* os) { *os << c.name; }

class KilledWhileMaking : public RingNames, public ::testing::WithParamInterface<MakingCase> {};

// The console killed (by strace, as it enters one system call) in one instant
// of the ring's making, in a private /dev/shm; without a janitor it runs
// from a copy of its files that has none. Instants: the name made and not yet
// locked (flock), the size set and the space not yet taken (fallocate), the
// view mapped and no counter named (the first link of sem_open), two of the
// four counters' names made (the third link). The header is not written in
// any of them.
const char* const killedWhileMakingScript = R"sh(
mount -t tmpfs -o size=64m tmpfs /dev/shm || exit 99
ours() { ls /dev/shm | grep -c BrevantoTeradata; }
bin=$(dirname "$0")
if [ "$6" = without ]; then
  bin=$(mktemp -d) || exit 99
  trap 'rm -rf "$bin"' EXIT
  for f in brevanto-console libBrevantoConsoleCore.so libBrevantoTeradataWriter.so       BrevantoTeradata.dll; do
    cp "$(dirname "$0")/$f" "$bin/" || exit 99
  done
fi
strace -f -o /dev/null -e trace="$4" -e inject="$4:signal=KILL:when=$5"   "$bin/brevanto-console" run --action "$1" --input "$2" --output /dev/null 2>/dev/null
echo "killed $?"
# A janitor removes the names as its owner ends, in its own time.
i=0; while [ "$6" = with ] && [ "$(ours)" != 0 ] && [ $i -lt 500 ]; do
  sleep 0.01; i=$((i + 1))
done
echo "afterKill $(ours)"
"$bin/brevanto-console" run --action "$1" --input "$3" --output /dev/null 2>/dev/null
echo "nextLoad $?"
echo "afterNext $(ours)"
)sh";

TEST_P(KilledWhileMaking, LeavesNoNameBeyondTheNextLoad) {
    const QString refused = privateMountsRefused();
    if (!refused.isEmpty()) GTEST_SKIP() << refused.toStdString();
    if (run(QStringLiteral("strace"), {"-o", "/dev/null", "true"}).exitCode != 0)
        GTEST_SKIP() << "strace cannot run here";
    const MakingCase& c = GetParam();
    const Result r = run(
        QStringLiteral("unshare"),
        {"-m", "--propagation", "private", "sh", "-c", killedWhileMakingScript,
         binary("brevanto-console"), ws.action(actionAttributes, createTable), ws.path("few.csv"),
         ws.path("few.csv"), c.call, c.when, c.janitor ? "with" : "without"});
    const std::string out = r.out.toStdString();
    ASSERT_EQ(r.exitCode, 0) << out << r.err.toStdString();
    EXPECT_NE(out.find("killed " + std::to_string(128 + SIGKILL) + "\n"), std::string::npos)
        << "the kill came in the making: " << out;
    // With a janitor the names go at once; without one they stay until the
    // next load.
    EXPECT_EQ(out.find("afterKill 0\n") != std::string::npos, c.janitor) << out;
    EXPECT_NE(out.find("nextLoad 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("afterNext 0\n"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Instants, KilledWhileMaking,
    ::testing::Values(MakingCase{"NamedWithoutJanitor", "flock", "1", false},
                      MakingCase{"SizedWithoutJanitor", "fallocate", "1", false},
                      MakingCase{"MappedWithoutJanitor", "link", "1", false},
                      MakingCase{"CountersWithoutJanitor", "link", "3", false},
                      MakingCase{"NamedWithJanitor", "flock", "1", true},
                      MakingCase{"SizedWithJanitor", "fallocate", "1", true},
                      MakingCase{"MappedWithJanitor", "link", "1", true},
                      MakingCase{"CountersWithJanitor", "link", "3", true}),
    [](const ::testing::TestParamInfo<MakingCase>& info) { return info.param.name; });

// What any local user can put in /dev/shm, against a load of root's, in a
// private /dev/shm: nothing of it may hold the load up, and nothing of it
// that is not the load's own goes. A ring's header holds its slot count at
// byte 152 and its slot size at byte 156 (little-endian); a ring of 10 slots
// of 16 bytes is 10 * 16 + 224 = 384 bytes long.
const char* const hostileEntriesScript = R"sh(
mount -t tmpfs -o size=64m tmpfs /dev/shm || exit 99
chmod 1777 /dev/shm
cd /dev/shm || exit 99
as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
ring_file() {  # a file of a ring's size whose header accounts for it
  head -c 152 /dev/zero; printf '\012\000\000\000\020\000\000\000'; head -c 224 /dev/zero
}
case "$3" in
fifo) as_nobody mkfifo BrevantoTeradata_7_0 ;;
symlink) ring_file > /tmp/brevanto-ring-target.$$; ln -s /tmp/brevanto-ring-target.$$ BrevantoTeradata_7_0 ;;
directory) mkdir BrevantoTeradata_7_0 ;;
othersFiles)
  as_nobody sh -c 'umask 077; echo notes > BrevantoTeradata_notes; echo x > BrevantoTeradata_shared.txt
    echo x > sem.Global.S_BrevantoTeradata_notes_Event; (head -c 152 /dev/zero
    printf "\012\000\000\000\020\000\000\000"; head -c 224 /dev/zero) > BrevantoTeradata_7_0
    echo x > sem.Global.S_BrevantoTeradata_8_0_Event'
  # root's own ring left behind, whose counter's name nobody took first
  ring_file > BrevantoTeradata_8_0 ;;
lookAlikes)
  as_nobody sh -c 'i=0; while [ $i -lt 1000 ]; do : > BrevantoTeradata_${i}_0; i=$((i + 1)); done'
  i=0; while [ $i -lt 1000 ]; do echo x > BrevantoTeradata_${i}_1; i=$((i + 1)); done ;;
esac
ls -lA /dev/shm | awk 'NR > 1 {print $1, $3, $NF}' | sort > /tmp/brevanto-before.$$
timeout 60 "$0" run --action "$1" --input "$2" --output /dev/null 2>/dev/null; echo "load $?"
ls -lA /dev/shm | awk 'NR > 1 {print $1, $3, $NF}' | sort > /tmp/brevanto-after.$$
grep -v ' root BrevantoTeradata_8_0$' /tmp/brevanto-before.$$ | diff - /tmp/brevanto-after.$$ && echo "allStayed"
grep -c . /tmp/brevanto-before.$$ | sed 's/^/entries /'
rm -f /tmp/brevanto-before.$$ /tmp/brevanto-after.$$ /tmp/brevanto-ring-target.$$
)sh";

class HostileEntries : public RingNames, public ::testing::WithParamInterface<const char*> {};

TEST_P(HostileEntries, NeitherHoldTheLoadUpNorGo) {
    const QString refused = privateMountsRefused();
    if (!refused.isEmpty()) GTEST_SKIP() << refused.toStdString();
    if (run(QStringLiteral("setpriv"),
            {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "true"})
            .exitCode != 0)
        GTEST_SKIP() << "cannot act as another user here";
    const Result r = run(QStringLiteral("unshare"),
                         {"-m", "--propagation", "private", "bash", "-c", hostileEntriesScript,
                          binary("brevanto-console"), ws.action(actionAttributes, createTable),
                          ws.path("few.csv"), QString::fromLatin1(GetParam())});
    const std::string out = r.out.toStdString();
    ASSERT_EQ(r.exitCode, 0) << out << r.err.toStdString();
    EXPECT_NE(out.find("load 0\n"), std::string::npos) << "the load ended as usual: " << out;
    EXPECT_NE(out.find("allStayed\n"), std::string::npos)
        << "only the load's own ring and root's ring left behind went: " << out;
    EXPECT_EQ(out.find("entries 0\n"), std::string::npos) << out;
    EXPECT_EQ(scalar(ws.db(), "SELECT count(*) FROM T"), "3");
}

INSTANTIATE_TEST_SUITE_P(Entries, HostileEntries,
                         ::testing::Values("fifo", "symlink", "directory", "othersFiles",
                                           "lookAlikes"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

}  // namespace
