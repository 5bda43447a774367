// The FastLoad child alone: a shell script stands in for FastLoad.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <thread>

#include "writer/fastload_child.h"
#include "writer/tests/run_support.h"

using namespace testing_support;

namespace {

class FastLoadChildTest : public ::testing::Test {
protected:
    LogCapture log;
    QTemporaryDir dir;
    FastLoadChild child;
    QString whyNot;

    QString script(const QString& body) {
        return writeShellScript(dir.filePath(QStringLiteral("fastload")), body);
    }
    // Shell text that waits until the test has let it go on (go()): what
    // follows it runs after whatever the test did before.
    QString waitForGo() {
        return QStringLiteral("until [ -e '%1' ]; do :; done; ")
            .arg(dir.filePath(QStringLiteral("go")));
    }
    void go() {
        QFile f(dir.filePath(QStringLiteral("go")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QByteArray readBack(const char* name) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(FastLoadChildTest, TheScriptReachesStandardInputAndTheExitCodeComesBack) {
    const QString copy = dir.filePath(QStringLiteral("stdin.txt"));
    ASSERT_EQ(
        child.start(script(QStringLiteral("cat >'%1'; echo \"$@\" >'%1.args'; exit 3").arg(copy)),
                    {"-a", "b c"}, "the script\n", FastLoadOutput::dropped, &whyNot),
        StartAnswer::started);
    EXPECT_TRUE(child.started());
    EXPECT_EQ(child.waitForEnd(500, [] { return false; }), EndWait::ended);
    EXPECT_TRUE(child.hasEnded());
    child.stopOutputReader();
    EXPECT_FALSE(child.hasReader());
    EXPECT_EQ(child.exitCode(), 3);
    EXPECT_FALSE(child.endedAbnormally());
    EXPECT_FALSE(child.killedIt());
    EXPECT_EQ(readBack("stdin.txt"), QByteArray("the script\n"));
    EXPECT_EQ(readBack("stdin.txt.args"), QByteArray("-a b c\n"));
    child.release();
    EXPECT_FALSE(child.hasProcess());
    EXPECT_FALSE(child.started());
}

// A host may start a load on one thread and end it on another, after the
// first has ended: FastLoad runs on, and its end is its own.
TEST_F(FastLoadChildTest, ItOutlivesTheThreadThatStartedIt) {
    const QString copy = dir.filePath(QStringLiteral("stdin.txt"));
    StartAnswer answer = StartAnswer::notStarted;
    std::thread opener([&] {
        answer = child.start(script(waitForGo() + QStringLiteral("cat >'%1'; exit 5").arg(copy)),
                             {}, "the script\n", FastLoadOutput::dropped, &whyNot);
    });
    opener.join();
    ASSERT_EQ(answer, StartAnswer::started) << whyNot.toStdString();
    // FastLoad reads its script and ends only once that thread has ended.
    go();
    EXPECT_EQ(child.waitForEnd(500, [] { return false; }), EndWait::ended);
    child.stopOutputReader();
    EXPECT_FALSE(child.endedAbnormally()) << "killed with the thread that started it";
    EXPECT_EQ(child.exitCode(), 5);
    EXPECT_EQ(readBack("stdin.txt"), QByteArray("the script\n"));
    child.release();
}

TEST_F(FastLoadChildTest, AScriptLargerThanThePipeArrivesWhole) {
    // Several times what a pipe holds: the script's writer waits for FastLoad.
    QByteArray big;
    for (int i = 0; big.size() < 600000; ++i) big += "/* line " + QByteArray::number(i) + " */\n";
    const QString copy = dir.filePath(QStringLiteral("stdin.txt"));
    // A copy of its own: the bytes handed over are wiped, in every holder.
    const QByteArray handedOver(big.constData(), big.size());
    ASSERT_EQ(child.start(script(waitForGo() + QStringLiteral("cat >'%1'").arg(copy)), {},
                          handedOver, FastLoadOutput::dropped, &whyNot),
              StartAnswer::started);
    // Only now does FastLoad read: start has returned while most of the
    // script still waited for room in the pipe.
    go();
    EXPECT_EQ(child.waitForEnd(500, [] { return false; }), EndWait::ended);
    child.stopOutputReader();
    EXPECT_EQ(child.exitCode(), 0);
    child.release();
    EXPECT_EQ(readBack("stdin.txt"), big);
    EXPECT_EQ(handedOver, QByteArray(big.size(), '\0')) << "wiped once written";
}

TEST_F(FastLoadChildTest, AFastLoadThatNeverReadsItsScriptIsReleased) {
    QByteArray big(600000, 'x');
    ASSERT_EQ(child.start(script(QStringLiteral("exec sleep 30")), {}, big, FastLoadOutput::dropped,
                          &whyNot),
              StartAnswer::started);
    child.stopOutputReader();
    child.kill();
    child.release();  // the script's writer gives up once FastLoad has gone
    EXPECT_FALSE(child.hasProcess());
}

TEST_F(FastLoadChildTest, AProgramThatCannotStartSaysWhy) {
    EXPECT_EQ(child.start(dir.filePath(QStringLiteral("none")), {}, "x", FastLoadOutput::dropped,
                          &whyNot),
              StartAnswer::notStarted);
    EXPECT_FALSE(whyNot.isEmpty());
    EXPECT_FALSE(child.started());
    EXPECT_FALSE(child.hasReader());
    EXPECT_TRUE(child.hasProcess()) << "the process object stays until release";
    child.release();
    child.release();
    EXPECT_FALSE(child.hasProcess());
}

TEST_F(FastLoadChildTest, AKilledFastLoadIsKnownAsKilled) {
    ASSERT_EQ(child.start(script(QStringLiteral("cat >/dev/null; exec sleep 30")), {}, "s",
                          FastLoadOutput::dropped, &whyNot),
              StartAnswer::started);
    int polls = 0;
    EXPECT_EQ(child.waitForEnd(50, [&polls] { return ++polls == 2; }), EndWait::stopping);
    child.stopOutputReader();
    child.kill();
    EXPECT_TRUE(child.killedIt());
    EXPECT_EQ(child.waitForEnd(500, [] { return false; }), EndWait::ended);
    EXPECT_TRUE(child.endedAbnormally());
    child.release();
}

// What the reader logs of FastLoad's output when it stops: all of it up to
// its first zero byte when it is kept (the debug setting), nothing otherwise.
TEST_F(FastLoadChildTest, KeptOutputIsLoggedWhenTheReaderStops) {
    const struct {
        const char* body;
        FastLoadOutput output;
        const char* logged;  // null: no output logged
        const char* absent;
    } cases[] = {
        {"cat >/dev/null; echo said", FastLoadOutput::logged, "FastLoad output=\nsaid\n", nullptr},
        {"cat >/dev/null; printf 'line one\\nline two\\000hidden'", FastLoadOutput::logged,
         "FastLoad output=\nline one\nline two", "hidden"},
        {"cat >/dev/null", FastLoadOutput::logged, "FastLoad output=\n", nullptr},
        {"cat >/dev/null; echo chatter", FastLoadOutput::dropped, nullptr, "chatter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        log.clear();
        ASSERT_EQ(child.start(script(QString::fromLatin1(c.body)), {}, "s", c.output, &whyNot),
                  StartAnswer::started);
        child.waitForEnd(500, [] { return false; });
        child.stopOutputReader();
        const std::vector<QString> info = log.at(MainUI::levelInfo);
        if (c.logged != nullptr) {
            EXPECT_EQ(info, std::vector<QString>{QString::fromLatin1(c.logged)})
                << log.joined().toStdString();
        } else {
            EXPECT_FALSE(log.contains(MainUI::levelInfo, QStringLiteral("FastLoad output=")));
        }
        if (c.absent != nullptr) {
            EXPECT_FALSE(log.joined().contains(QString::fromLatin1(c.absent)));
        }
        child.release();
    }
}

TEST_F(FastLoadChildTest, KillFromAnotherThreadWhileTheWorkerWaits) {
    ASSERT_EQ(child.start(script(QStringLiteral("cat >/dev/null; exec sleep 30")), {}, "s",
                          FastLoadOutput::dropped, &whyNot),
              StartAnswer::started);
    std::thread stopper([this] {
        child.stopOutputReader();
        child.kill();
    });
    EXPECT_EQ(child.waitForEnd(100, [] { return false; }), EndWait::ended);
    stopper.join();
    EXPECT_TRUE(child.killedIt());
    child.release();
}

}  // namespace
