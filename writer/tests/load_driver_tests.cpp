// The load driver and FastLoad supervision against a FastLoad in the test's
// own process, over a ring in memory: what the writer starts and hands over,
// how it meets a FastLoad that ends early, fails, hangs or loads, and a stop
// or an abort placed at the very wait it ends. The child process itself is
// fastload_child_tests.cpp's.
#include <gtest/gtest.h>

#include <QSemaphore>
#include <thread>

#include "platform/program_paths.h"
#include "writer/teradata_writer_test_peer.h"
#include "writer/tests/run_support.h"
#include "writer/tests/support/in_process_fastload.h"
#include "writer/tests/support/memory_slot_ring.h"
#include "writer/tests/support/writer_step_hook.h"

using namespace testing_support;

namespace {

// One text column of 200000 bytes: a ring of 11 slots, of which the writer
// may fill 6 before the reader gives any back.
const std::vector<Column> wideColumns = {{"TXT", Kind::text}};

VectorSource wideRows(int count) {
    VectorSource source;
    for (int i = 0; i < count; ++i)
        source.rows.push_back(makeRow(wideColumns, {Value::str(QString::number(i))}));
    return source;
}

using Behaviour = InProcessFastLoad::Behaviour;

Behaviour endsWithCode(int exitCode) {
    Behaviour b;
    b.exitCode = exitCode;
    return b;
}

// Reads the script and then neither takes a record nor ends.
Behaviour hangs() {
    Behaviour b;
    b.ends = false;
    return b;
}

class LoadDriver : public ::testing::Test {
protected:
    LogCapture log;
    GlobalParameters gp;
    CollectingSink sink;
    MemorySlotRing ring;
    // Declared before the writer, which lets go of it as it goes.
    std::unique_ptr<InProcessFastLoad> fastLoad;
    std::unique_ptr<TeradataWriter> writer;

    // A writer that writes into the test's ring and starts a FastLoad that
    // does as `behaviour` says.
    TeradataWriter& writerFor(const Behaviour& behaviour, const QByteArray& extra = "") {
        writer.reset();  // before the FastLoad it was lent
        fastLoad = std::make_unique<InProcessFastLoad>(ring, behaviour);
        writer = makeWriter(
            "<TeradataWriter tableName='T' maxStringLength='200000' "
            "fastLoadPath='/opt/teradata/fastload' " +
                extra + "/>",
            &gp);
        const TeradataWriterTestPeer peer(*writer);
        peer.useRing(ring);
        peer.useFastLoad(*fastLoad);
        return *writer;
    }
    RunResult run(int rows) {
        VectorSource source = wideRows(rows);
        return runPipeline(*writer, source, sink, gp);
    }
};

// The real child, with nothing at the path: the start fails before any
// process runs.
TEST_F(LoadDriver, StartFailureLeavesNoReaderAndReleasesAtClose) {
    auto child = makeWriter(
        "<TeradataWriter tableName='T' maxStringLength='200000' "
        "fastLoadPath='/nonexistent/fastload'/>",
        &gp);
    TeradataWriterTestPeer(*child).useRing(ring);
    VectorSource source = wideRows(1);
    runPipeline(*child, source, sink, gp);
    EXPECT_EQ(log.at(1),
              (std::vector<QString>{"Cannot run FastLoad: Check your path to \"FastLoad.exe\""}));
    EXPECT_FALSE(TeradataWriterTestPeer(*child).fastLoad().hasReader());
    EXPECT_FALSE(TeradataWriterTestPeer(*child).fastLoad().hasProcess());
    EXPECT_EQ(TeradataWriterTestPeer(*child).recordSink().ringStart, nullptr);
    EXPECT_EQ(ring.closes(), 1);
    EXPECT_EQ(gp.runState.load(), 5);
    EXPECT_EQ(child->close(), 0) << "a second close finds nothing to release";
}

struct FailedStart {
    const char* name;
    StartAnswer answer;
    std::vector<QString> errors;
};

void PrintTo(const FailedStart& c, std::ostream* os) { *os << c.name; }

class LoadDriverFailedStart : public LoadDriver,
                              public ::testing::WithParamInterface<FailedStart> {};

TEST_P(LoadDriverFailedStart, SaysWhyAndLoadsNothing) {
    const FailedStart& c = GetParam();
    Behaviour b;
    b.start = c.answer;
    b.whyNot = QStringLiteral("the cause");
    writerFor(b);
    run(3);
    EXPECT_EQ(log.at(1), c.errors);
    EXPECT_EQ(sink.rows.size(), 0u);
    EXPECT_EQ(writer->rowsSent, 0);
    EXPECT_EQ(gp.runState.load(), 5);
    EXPECT_EQ(writer->errorFlag, 1);
    EXPECT_FALSE(fastLoad->hasProcess()) << "released at close";
    EXPECT_FALSE(log.contains(3, "FastLoading")) << "nothing started, nothing to report";
}

INSTANTIATE_TEST_SUITE_P(
    Answers, LoadDriverFailedStart,
    ::testing::Values(
        FailedStart{"NotStarted",
                    StartAnswer::notStarted,
                    {"Cannot run FastLoad: Check your path to \"FastLoad.exe\""}},
        FailedStart{"NotTied",
                    StartAnswer::notTied,
                    {"Cannot run FastLoad: it cannot be tied to this program (the cause), so it "
                     "could outlive it; it was ended before it ran"}}),
    [](const ::testing::TestParamInfo<FailedStart>& info) { return info.param.name; });

TEST_F(LoadDriver, ReportShowsMinusOneWhenNoStatisticsWereWritten) {
    // Reads the script, never touches the ring, exits 0.
    writerFor(endsWithCode(0), "memoryBufferSize='1'");
    run(3);
    EXPECT_EQ(sink.statuses(), (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(log.contains(
        3,
        "FastLoading \"T\":\n  Records in Brevanto=3\n  Records Skipped by Brevanto=0\n"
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

// FastLoad reads every record to the end marker, on a thread of its own, and
// reports the end of a complete load: the run succeeds, from its statistics.
TEST_F(LoadDriver, ACompleteLoadIsReportedFromWhatFastLoadReported) {
    Behaviour b;
    b.readsRecords = true;
    b.reportsLoad = true;
    writerFor(b);
    run(20);  // more than the ring holds at once
    EXPECT_EQ(sink.statuses(), std::vector<int>(20, 0));
    EXPECT_TRUE(log.contains(3, "  Records sent to FastLoad=20\n  Records Read=20\n"))
        << log.joined().toStdString();
    EXPECT_TRUE(log.contains(3, "  Records Loaded=20\n")) << log.joined().toStdString();
    EXPECT_TRUE(log.at(1).empty()) << log.joined().toStdString();
    EXPECT_EQ(writer->errorFlag, 0);
    EXPECT_EQ(gp.runState.load(), 2);
    ASSERT_EQ(fastLoad->records.size(), 20u);
    EXPECT_TRUE(fastLoad->sawEndMarker);
    // Each record: the indicator byte, then the CHAR(200000) field, the text
    // padded with blanks.
    for (size_t i = 0; i < fastLoad->records.size(); ++i) {
        const std::vector<uint8_t>& r = fastLoad->records[i];
        const QByteArray text = QByteArray::number(static_cast<int>(i));
        ASSERT_EQ(r.size(), 1u + 200000u);
        EXPECT_EQ(r[0], 0) << "no NULL bit";
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(r.data() + 1), text.size() + 1),
                  text + ' ')
            << i;
    }
}

// Split like a command line, never by a shell: a path with blanks stays one
// word, and so does a quoted option.
TEST_F(LoadDriver, TheCommandLineKeepsQuotedWordsWhole) {
    writerFor(endsWithCode(0), "flOptions='--x \"a b\"'");
    writer->fastLoadPath = QStringLiteral("/opt/a dir/fast load");
    run(1);
    EXPECT_FALSE(log.contains(1, "Cannot run FastLoad")) << log.joined().toStdString();
    EXPECT_EQ(fastLoad->starts, 1);
    EXPECT_EQ(fastLoad->program,
              QString::fromStdString(platform::startablePath("/opt/a dir/fast load")));
    EXPECT_EQ(fastLoad->arguments, (QStringList{"-i", "UTF8", "-c", "UTF8", "--x", "a b"}));
    EXPECT_TRUE(log.contains(3, "FastLoad Process ExitCode=0"));
}

// Whether FastLoad's output is logged when its reader stops (how the reader
// logs it is the child's test).
TEST_F(LoadDriver, DebugKeepsFastLoadsOutput) {
    const struct {
        QByteArray attribute;
        FastLoadOutput output;
    } cases[] = {{"", FastLoadOutput::dropped},
                 {"debug='0'", FastLoadOutput::dropped},
                 {"debug='1'", FastLoadOutput::logged}};
    for (const auto& c : cases) {
        writerFor(endsWithCode(0), c.attribute);
        run(1);
        EXPECT_EQ(fastLoad->output, c.output) << c.attribute.toStdString();
    }
}

TEST_F(LoadDriver, ScriptReachesStandardInputWithPasswordOnlyThere) {
    writerFor(endsWithCode(0), "password='s3cret-pw' ep='0' outputScript='1'");
    run(1);
    const QByteArray& text = fastLoad->script;
    EXPECT_TRUE(text.contains("logon 127.0.0.1/tduser,\"s3cret-pw\";")) << text.toStdString();
    EXPECT_TRUE(text.contains("NOTIFY HIGH EXIT "));
    EXPECT_TRUE(text.contains(QByteArray::fromStdString(ring.name())))
        << "the notify text names the ring";
    EXPECT_EQ(fastLoad->hiddenText, QStringLiteral("s3cret-pw")) << "hidden in FastLoad's output";
    EXPECT_EQ(fastLoad->loadTable, QStringLiteral("T"));
    EXPECT_FALSE(log.joined().contains("s3cret-pw"));
}

TEST_F(LoadDriver, FastLoadEndingEarlyDoesNotHang) {
    // Reads the script, then fails without ever taking a record.
    writerFor(endsWithCode(12));
    run(20);
    const auto errors = log.at(1);
    ASSERT_EQ(errors.size(), 1u) << log.joined().toStdString();
    EXPECT_TRUE(errors[0].startsWith("FastLoad: ")) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains("exit code 12"));
    EXPECT_EQ(gp.runState.load(), 5);
    EXPECT_EQ(writer->errorFlag, 1);
    EXPECT_EQ(sink.rows.size(), 6u) << "six free slots, then the writer noticed FastLoad had gone";
}

TEST_F(LoadDriver, FailedFastLoadIsNotASuccess) {
    writerFor(endsWithCode(8));
    run(2);
    EXPECT_TRUE(log.contains(3, "FastLoad Process ExitCode=8"));
    EXPECT_TRUE(log.contains(1, "FastLoad: ")) << log.joined().toStdString();
    EXPECT_EQ(gp.runState.load(), 5);
    EXPECT_EQ(writer->errorFlag, 1);
}

// A warning is no excuse for a load that never reached its end.
TEST_F(LoadDriver, WarningExitCodeWithoutTheEndOfLoadingFailsTheRun) {
    writerFor(endsWithCode(4));
    run(1);
    EXPECT_TRUE(log.contains(1, "failed: FastLoad ended with exit code 4"))
        << log.joined().toStdString();
    EXPECT_EQ(writer->errorFlag, 1);
    EXPECT_EQ(gp.runState.load(), 5);
}

// The abort comes from another thread once the writer waits for a free slot
// that the FastLoad, which takes no record, will never give back.
TEST_F(LoadDriver, AbortFromAnotherThreadWakesBlockedWriter) {
    writerFor(hangs());
    static QSemaphore writerWaits;
    writerWaits.acquire(writerWaits.available());
    WriterStepHookScope hook([](WriterStep step) {
        if (step == WriterStep::freeSlotWait) writerWaits.release();
    });
    std::thread stopper([&] {
        writerWaits.acquire();
        gp.runState = GlobalParameters::runStateStopping;
        writer->abort();
    });
    run(50);
    stopper.join();
    EXPECT_EQ(sink.rows.size(), 6u);
    EXPECT_GE(hook.reached(WriterStep::writerWoken), 1);
    EXPECT_TRUE(fastLoad->killedIt());
    EXPECT_FALSE(fastLoad->hasProcess());
    EXPECT_FALSE(log.contains(3, "FastLoading")) << "a stopped run has no report";
}

// The run state leaves "running" while the writer waits for FastLoad's end.
TEST_F(LoadDriver, RunStateLeavingDuringEndWaitStopsWithoutReport) {
    writerFor(hangs());
    static GlobalParameters* stopped;
    stopped = &gp;
    WriterStepHookScope hook([](WriterStep step) {
        if (step == WriterStep::fastLoadEndPoll)
            stopped->runState = GlobalParameters::runStateStopping;
    });
    run(2);
    EXPECT_EQ(sink.rows.size(), 2u);
    EXPECT_EQ(hook.reached(WriterStep::fastLoadEndPoll), 1) << "the first poll's question stops it";
    EXPECT_FALSE(log.contains(3, "FastLoading"));
    EXPECT_TRUE(fastLoad->killedIt()) << "close killed FastLoad";
    EXPECT_FALSE(fastLoad->hasProcess()) << "and let go of it";
}

TEST_F(LoadDriver, DeclinedLoadWritesNoRecord) {
    MainUI::setLoggingInsertAnswer(1);
    writerFor(hangs());
    const RunResult r = run(3);
    MainUI::setLoggingInsertAnswer(0);
    EXPECT_EQ(r.runCalls, 1);
    EXPECT_TRUE(sink.rows.empty());
    EXPECT_EQ(writer->rowsSent, 0);
    EXPECT_EQ(ring.filledUnits(), 0);
    EXPECT_FALSE(fastLoad->hasProcess());
}

// Records wait for a batch only under a host that says when its input may
// wait, and its word that it may now hands them over, as the end of input
// does: the writer's side of it, with a FastLoad started that takes nothing.
TEST_F(LoadDriver, RecordsWaitForABatchOnlyWhileTheHostHasRowsAtHand) {
    for (const bool hostTells : {false, true}) {
        SCOPED_TRACE(hostTells ? "a host that tells of its input waits" : "a host that does not");
        gp.runState = GlobalParameters::runStateRunning;
        TeradataWriter& w = writerFor(hangs(), "memoryBufferSize='1'");
        VectorSource source;
        for (uint32_t i = 0; i < 5; ++i)
            source.rows.push_back(makeRow({{"N", Kind::integer}}, {Value::num(i)}));
        w.connectInputPin(0, &source);
        w.connectOutputPin(0, &sink);
        w.setRunFunction();
        ASSERT_FALSE(w.open());
        InputWaitAware& host = w;
        if (hostTells) host.hostTellsOfInputWaits();
        for (int i = 0; i < 3; ++i) {
            ASSERT_FALSE(w.callRunFunction()) << i;
            sink.settle();
        }
        ASSERT_TRUE(ring.isOpen()) << log.joined().toStdString();
        EXPECT_EQ(ring.filledUnits(), hostTells ? 0 : 3);
        // The host's input would wait now: nothing may wait for that row.
        host.inputWillWait();
        EXPECT_EQ(ring.filledUnits(), 3);
        for (int i = 3; i < 5; ++i) {
            ASSERT_FALSE(w.callRunFunction()) << i;
            sink.settle();
        }
        EXPECT_EQ(ring.filledUnits(), hostTells ? 3 : 5);
        // The end of input: the end marker takes the held records along. The
        // writer then waits for a FastLoad that never ends; its first poll
        // looks at the ring and stops the run.
        static MemorySlotRing* reading;
        static GlobalParameters* stopped;
        static int32_t handedOverAtTheEnd;
        reading = &ring;
        stopped = &gp;
        handedOverAtTheEnd = -1;
        WriterStepHookScope hook([](WriterStep step) {
            if (step != WriterStep::fastLoadEndPoll) return;
            handedOverAtTheEnd = reading->filledUnits();
            stopped->runState = GlobalParameters::runStateStopping;
        });
        EXPECT_TRUE(w.callRunFunction());
        EXPECT_EQ(handedOverAtTheEnd, 6);
        w.close();
    }
}

}  // namespace
