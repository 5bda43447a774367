// The load driver and FastLoad supervision against tiny stand-ins for FastLoad:
// shell scripts that read the script and then exit, hang or talk.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "writer/tests/run_support.h"

using namespace testing_support;

namespace {

// One text column of 200000 bytes: a ring of 11 slots, of which the writer
// may fill 6 before the reader gives any back.
const std::vector<Column> wideColumns = {{"TXT", Kind::text}};

VectorSource wideRows(int count) {
    VectorSource source;
    for (int i = 0; i < count; ++i) source.rows.push_back(makeRow(wideColumns, {Value::str(QString::number(i))}));
    return source;
}

class LoadDriver : public ::testing::Test {
protected:
    LogCapture log;
    GlobalParameters gp;
    CollectingSink sink;
    QTemporaryDir dir;

    // Writes an executable shell script that stands in for FastLoad.
    QString fakeFastLoad(const QString& body, const QString& name = QStringLiteral("fastload")) {
        return writeShellScript(dir.filePath(name), body);
    }

    std::unique_ptr<TeradataWriter> writerFor(const QString& fastLoad, const QByteArray& extra = "") {
        return makeWriter("<TeradataWriter tableName='T' maxStringLength='200000' fastLoadPath='" +
                              fastLoad.toUtf8() + "' " + extra + "/>",
                          &gp);
    }
};

TEST_F(LoadDriver, StartFailureLeavesNoReaderAndReleasesAtClose) {
    auto writer = writerFor(QStringLiteral("/nonexistent/fastload"));
    VectorSource source = wideRows(1);
    runPipeline(*writer, source, sink, gp);
    EXPECT_EQ(log.at(1), (std::vector<QString>{"Cannot run FastLoad: Check your path to \"FastLoad.exe\""}));
    EXPECT_FALSE(writer->fastLoad.hasReader());
    EXPECT_EQ(writer->recordSink.ringStart, nullptr);
    EXPECT_EQ(gp.runState.load(), 5);
    EXPECT_EQ(writer->close(), 0) << "a second close finds nothing to release";
}

TEST_F(LoadDriver, ReportShowsMinusOneWhenNoStatisticsWereWritten) {
    // Reads the script, never touches the ring, exits 0.
    auto writer = writerFor(fakeFastLoad(QStringLiteral("cat >/dev/null")), "memoryBufferSize='1'");
    VectorSource source = wideRows(3);
    runPipeline(*writer, source, sink, gp);
    EXPECT_EQ(sink.statuses(), (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(log.contains(3, "FastLoading \"T\":\n  Records in Brevanto=3\n  Records Skipped by Brevanto=0\n"
                                "  Records with Errors detected by Brevanto=0\n  Records sent to FastLoad=3\n"
                                "  Records Read=-1\n  Records Skipped=-1\n  Records Rejected=-1\n"
                                "  Records Sent=-1\n  Records Loaded=-1\n"
                                "  Rows in Error Table1 (Records dropped)=-1\n"
                                "  Rows in Error Table2 (Records dropped)=-1\n"
                                "  Highest FastLoad Return Code=-1\n  FastLoad Process ExitCode=0"))
        << log.joined().toStdString();
    // Nothing reported the end of loading: a failed run, exit code 0 or not.
    EXPECT_TRUE(log.contains(1, "failed: FastLoad ended with exit code 0"))
        << log.joined().toStdString();
    EXPECT_EQ(writer->errorFlag, 1);
}

TEST_F(LoadDriver, PathWithBlanksStarts) {
    auto writer = writerFor(fakeFastLoad(QStringLiteral("cat >/dev/null"), QStringLiteral("a dir/fast load")));
    VectorSource source = wideRows(1);
    runPipeline(*writer, source, sink, gp);
    EXPECT_FALSE(log.contains(1, "Cannot run FastLoad")) << log.joined().toStdString();
    EXPECT_TRUE(log.contains(3, "FastLoad Process ExitCode=0"));
}

TEST_F(LoadDriver, DebugLogsOutputUpToItsFirstZeroByte) {
    auto writer = writerFor(fakeFastLoad(QStringLiteral("cat >/dev/null; printf 'line one\\nline two\\000hidden'")),
                            "debug='1'");
    VectorSource source = wideRows(1);
    runPipeline(*writer, source, sink, gp);
    EXPECT_TRUE(log.contains(3, "FastLoad output=\nline one\nline two")) << log.joined().toStdString();
    EXPECT_FALSE(log.contains(3, "hidden"));
}

TEST_F(LoadDriver, DebugWithSilentFastLoadLogsEmptyOutput) {
    auto writer = writerFor(fakeFastLoad(QStringLiteral("cat >/dev/null")), "debug='1'");
    VectorSource source = wideRows(1);
    runPipeline(*writer, source, sink, gp);
    bool found = false;
    for (const QString& e : log.at(3)) found |= e == QStringLiteral("FastLoad output=\n");
    EXPECT_TRUE(found) << log.joined().toStdString();
}

TEST_F(LoadDriver, NoDebugLogsNoOutput) {
    auto writer = writerFor(fakeFastLoad(QStringLiteral("cat >/dev/null; echo chatter")));
    VectorSource source = wideRows(1);
    runPipeline(*writer, source, sink, gp);
    EXPECT_FALSE(log.contains(3, "FastLoad output="));
    EXPECT_FALSE(log.contains(3, "chatter"));
}

TEST_F(LoadDriver, ScriptReachesStandardInputWithPasswordOnlyThere) {
    const QString copy = dir.filePath(QStringLiteral("script.txt"));
    auto writer = writerFor(fakeFastLoad(QStringLiteral("cat >'%1'; echo \"$@\" >'%1.args'").arg(copy)),
                            "password='s3cret-pw' ep='0' outputScript='1' flOptions='--x \"a b\"'");
    VectorSource source = wideRows(1);
    runPipeline(*writer, source, sink, gp);
    QFile script(copy);
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    const QByteArray text = script.readAll();
    EXPECT_TRUE(text.contains("logon 127.0.0.1/tduser,\"s3cret-pw\";")) << text.toStdString();
    EXPECT_TRUE(text.contains("NOTIFY HIGH EXIT "));
    QFile args(copy + ".args");
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(args.readAll(), QByteArray("-i UTF8 -c UTF8 --x a b\n"));
    EXPECT_FALSE(log.joined().contains("s3cret-pw"));
}

TEST_F(LoadDriver, FastLoadEndingEarlyDoesNotHang) {
    // Reads the script, then fails without ever taking a record.
    auto writer = writerFor(fakeFastLoad(QStringLiteral("cat >/dev/null; exit 12")));
    VectorSource source = wideRows(20);
    runPipeline(*writer, source, sink, gp);
    const auto errors = log.at(1);
    ASSERT_EQ(errors.size(), 1u) << log.joined().toStdString();
    EXPECT_TRUE(errors[0].startsWith("FastLoad: ")) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains("exit code 12"));
    EXPECT_EQ(gp.runState.load(), 5);
    EXPECT_EQ(writer->errorFlag, 1);
    EXPECT_EQ(sink.rows.size(), 6u) << "six free slots, then the writer noticed FastLoad had gone";
}

TEST_F(LoadDriver, FailedFastLoadIsNotASuccess) {
    auto writer = writerFor(fakeFastLoad(QStringLiteral("cat >/dev/null; exit 8")));
    VectorSource source = wideRows(2);
    runPipeline(*writer, source, sink, gp);
    EXPECT_TRUE(log.contains(3, "FastLoad Process ExitCode=8"));
    EXPECT_TRUE(log.contains(1, "FastLoad: ")) << log.joined().toStdString();
    EXPECT_EQ(gp.runState.load(), 5);
    EXPECT_EQ(writer->errorFlag, 1);
}

// A warning is no excuse for a load that never reached its end.
TEST_F(LoadDriver, WarningExitCodeWithoutTheEndOfLoadingFailsTheRun) {
    auto writer = writerFor(fakeFastLoad(QStringLiteral("cat >/dev/null; exit 4")));
    VectorSource source = wideRows(1);
    runPipeline(*writer, source, sink, gp);
    EXPECT_TRUE(log.contains(1, "failed: FastLoad ended with exit code 4"))
        << log.joined().toStdString();
    EXPECT_EQ(writer->errorFlag, 1);
    EXPECT_EQ(gp.runState.load(), 5);
}

TEST_F(LoadDriver, AbortFromAnotherThreadWakesBlockedWriter) {
    // Reads the script and then never takes a record: the ring fills up.
    auto writer = writerFor(fakeFastLoad(QStringLiteral("cat >/dev/null; exec sleep 30")));
    VectorSource source = wideRows(50);
    std::thread stopper([&] {
        // Long enough for the six free slots to fill and the writer to block.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        gp.runState = GlobalParameters::runStateStopping;
        writer->abort();
    });
    runPipeline(*writer, source, sink, gp);
    stopper.join();
    EXPECT_EQ(sink.rows.size(), 6u);
    EXPECT_FALSE(writer->fastLoad.hasProcess());
    EXPECT_FALSE(log.contains(3, "FastLoading")) << "a stopped run has no report";
}

TEST_F(LoadDriver, RunStateLeavingDuringEndWaitStopsWithoutReport) {
    auto writer = writerFor(fakeFastLoad(QStringLiteral("cat >/dev/null; exec sleep 30")));
    VectorSource source = wideRows(2);
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        gp.runState = GlobalParameters::runStateStopping;
    });
    runPipeline(*writer, source, sink, gp);
    stopper.join();
    EXPECT_EQ(sink.rows.size(), 2u);
    EXPECT_FALSE(log.contains(3, "FastLoading"));
    EXPECT_FALSE(writer->fastLoad.hasProcess()) << "close killed and deleted FastLoad";
}

TEST_F(LoadDriver, DeclinedLoadWritesNoRecord) {
    MainUI::setLoggingInsertAnswer(1);
    auto writer = writerFor(fakeFastLoad(QStringLiteral("cat >/dev/null; exec sleep 30")));
    VectorSource source = wideRows(3);
    const RunResult r = runPipeline(*writer, source, sink, gp);
    MainUI::setLoggingInsertAnswer(0);
    EXPECT_EQ(r.runCalls, 1);
    EXPECT_TRUE(sink.rows.empty());
    EXPECT_EQ(writer->rowsSent, 0);
    EXPECT_FALSE(writer->fastLoad.hasProcess());
}

}  // namespace

namespace {

// Records wait for a batch only under a host that says when its input may
// wait, and its word that it may now hands them over, as the end of input
// does: the writer's side of it, with its FastLoad child started.
TEST_F(LoadDriver, RecordsWaitForABatchOnlyWhileTheHostHasRowsAtHand) {
    for (const bool hostTells : {false, true}) {
        SCOPED_TRACE(hostTells ? "a host that tells of its input waits" : "a host that does not");
        // The run before failed as FastLoad left without loading.
        gp.runState = GlobalParameters::runStateRunning;
        auto writer = writerFor(fakeFastLoad(QStringLiteral("cat >/dev/null")), "memoryBufferSize='1'");
        VectorSource source;
        for (uint32_t i = 0; i < 5; ++i)
            source.rows.push_back(makeRow({{"N", Kind::integer}}, {Value::num(i)}));
        writer->connectInputPin(0, &source);
        writer->connectOutputPin(0, &sink);
        writer->setRunFunction();
        ASSERT_FALSE(writer->open());
        InputWaitAware& host = *writer;
        if (hostTells) host.hostTellsOfInputWaits();
        const auto handedOver = [&] {
            return writer->recordSink.ring().filledSlots().availableNow();
        };
        for (int i = 0; i < 3; ++i) {
            ASSERT_FALSE(writer->callRunFunction()) << i;
            sink.settle();
        }
        ASSERT_NE(writer->recordSink.ringStart, nullptr) << log.joined().toStdString();
        EXPECT_EQ(handedOver(), hostTells ? 0 : 3);
        // The host's input would wait now: nothing may wait for that row.
        host.inputWillWait();
        EXPECT_EQ(handedOver(), 3);
        for (int i = 3; i < 5; ++i) {
            ASSERT_FALSE(writer->callRunFunction()) << i;
            sink.settle();
        }
        EXPECT_EQ(handedOver(), hostTells ? 3 : 5);
        // The end of input: the end marker takes the held records along.
        EXPECT_TRUE(writer->callRunFunction());
        EXPECT_EQ(handedOver(), 6);
        writer->close();
    }
}

}  // namespace
