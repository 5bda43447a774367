// The run frame driven through our host library: intake, the test column, the
// status column, pass-through runs, refusals and the short report.
#include <gtest/gtest.h>

#include "writer/teradata_writer_test_peer.h"
#include "writer/tests/run_support.h"
#include "writer/tests/support/memory_slot_ring.h"

using namespace testing_support;

namespace {

const std::vector<Column> columns = {{"ID", Kind::integer}, {"FLAG", Kind::text}};

VectorSource rowsWithFlags(const QStringList& flags) {
    VectorSource source;
    uint32_t id = 1;
    for (const QString& f : flags)
        source.rows.push_back(makeRow(columns, {Value::num(id++), Value::str(f)}));
    return source;
}

// fastLoadPath names nothing, so a run that gets as far as the load fails
// there, after the column plan and the ring have been made.
QByteArray writerXml(const QByteArray& attributes) {
    return "<TeradataWriter tableName='T' fastLoadPath='/nonexistent/fastload' " + attributes +
           "/>";
}

class RunFrame : public ::testing::Test {
protected:
    LogCapture log;
    GlobalParameters gp;
    CollectingSink sink;
    MemorySlotRing ring;

    // A writer that writes into the test's ring.
    std::unique_ptr<TeradataWriter> writerFor(const QByteArray& xml) {
        auto writer = makeWriter(xml, &gp);
        TeradataWriterTestPeer(*writer).useRing(ring);
        return writer;
    }
};

TEST_F(RunFrame, EmptyInputLogsShortReportWithZeros) {
    auto writer = writerFor(writerXml(""));
    VectorSource source;
    runPipeline(*writer, source, sink, gp);
    EXPECT_TRUE(sink.rows.empty());
    EXPECT_TRUE(log.contains(
        3,
        "FastLoading \"T\":\n  Records in Brevanto=0\n  Records Skipped by Brevanto=0\n"
        "  Records with Errors detected by Brevanto=0\n  Records sent to FastLoad=0"))
        << log.joined().toStdString();
    EXPECT_TRUE(log.contains(3, "0 sent rows"));
    EXPECT_EQ(writer->errorFlag, 0);
    EXPECT_EQ(gp.runState.load(), 2);
}

TEST_F(RunFrame, EveryRowSkippedNeverPrepares) {
    auto writer = writerFor(writerXml("writeAllRows='0' testCol='FLAG' testValue='Yes'"));
    VectorSource source = rowsWithFlags({"No", "no", "YES"});
    runPipeline(*writer, source, sink, gp);
    EXPECT_EQ(sink.statuses(), (std::vector<int>{1, 1, 1}));
    EXPECT_FALSE(log.contains(4, "RowSize")) << "no column plan without a passing row";
    EXPECT_TRUE(log.contains(3, "Records in Brevanto=3\n  Records Skipped by Brevanto=3\n"));
    EXPECT_TRUE(log.contains(3, "Records sent to FastLoad=0"));
}

TEST_F(RunFrame, StatusColumnFollowsInputColumns) {
    auto writer =
        writerFor(writerXml("writeAllRows='0' testCol='FLAG' testValue='Yes' statusName='ST'"));
    VectorSource source = rowsWithFlags({"No"});
    runPipeline(*writer, source, sink, gp);
    ASSERT_EQ(sink.rows.size(), 1u);
    EXPECT_EQ(sink.rows[0].names, (QStringList{"ID", "FLAG", "ST"}));
    EXPECT_EQ(sink.rows[0].texts, (QStringList{"1", "No", "1"}));
}

// The output row takes the input row's cells in a few copies whose shape
// depends on the column count: every count from 1 to 12, over two rows.
TEST_F(RunFrame, OutputRowCarriesEveryCellAtEveryColumnCount) {
    for (int n = 1; n <= 12; ++n) {
        std::vector<Column> wide = {{"FLAG", Kind::text}};
        for (int c = 1; c < n; ++c) wide.push_back({QStringLiteral("C%1").arg(c), Kind::text});
        VectorSource source;
        QStringList expected[2];
        for (int r = 0; r < 2; ++r) {
            std::vector<Value> values = {Value::str("No")};
            expected[r] << "No";
            for (int c = 1; c < n; ++c) {
                const QString text = QStringLiteral("r%1c%2").arg(r).arg(c);
                values.push_back(Value::str(text));
                expected[r] << text;
            }
            expected[r] << "1";
            source.rows.push_back(makeRow(wide, values));
        }
        CollectingSink out;
        auto writer = writerFor(writerXml("writeAllRows='0' testCol='FLAG' testValue='Yes'"));
        runPipeline(*writer, source, out, gp);
        ASSERT_EQ(out.rows.size(), 2u) << n << " columns";
        for (int r = 0; r < 2; ++r)
            EXPECT_EQ(out.rows[r].texts, expected[r]) << n << " columns, row " << r;
    }
}

TEST_F(RunFrame, LateFirstPassingRowStartsThePreparation) {
    auto writer = writerFor(writerXml("writeAllRows='0' testCol='FLAG' testValue='Yes'"));
    VectorSource source = rowsWithFlags({"No", "No", "Yes", "Yes"});
    runPipeline(*writer, source, sink, gp);
    // The two skipped rows come out; the passing row starts the preparation,
    // which fails at the FastLoad start and is not passed on. Before the
    // start the writer warns that the default script would drop the table
    // that no CreateTable creates again.
    EXPECT_EQ(sink.statuses(), (std::vector<int>{1, 1}));
    EXPECT_EQ(log.at(4).size(), 2u);
    EXPECT_TRUE(log.contains(4, "FastLoad: RowSize="));
    EXPECT_TRUE(log.contains(4, "CreateTable is empty, but the script drops the table \"T\""));
    EXPECT_TRUE(log.contains(1, "Cannot run FastLoad: Check your path to \"FastLoad.exe\""));
    EXPECT_EQ(TeradataWriterTestPeer(*writer).recordSink().rowsIn, 3);
    EXPECT_EQ(ring.creations(), 1);
    EXPECT_EQ(ring.closes(), 1) << "close removed the ring";
    EXPECT_EQ(writer->rowsSkipped, 2);
    EXPECT_EQ(gp.runState.load(), 5);
    EXPECT_EQ(writer->errorFlag, 1);
}

TEST_F(RunFrame, TestValueIsComparedExactly) {
    auto writer = writerFor(writerXml("writeAllRows='0' testCol='FLAG' testValue='yes'"));
    VectorSource source = rowsWithFlags({"Yes", " yes", "yes "});
    runPipeline(*writer, source, sink, gp);
    EXPECT_EQ(sink.statuses(), (std::vector<int>{1, 1, 1}));
}

TEST_F(RunFrame, WriteAllRowsIgnoresTestColumn) {
    auto writer = writerFor(writerXml("testCol='NOPE' testValue='x'"));
    VectorSource source = rowsWithFlags({"a"});
    runPipeline(*writer, source, sink, gp);
    EXPECT_FALSE(log.contains(1, "to test"));
    EXPECT_TRUE(log.contains(4, "FastLoad: RowSize=")) << "the row went on to the load";
}

TEST_F(RunFrame, MissingTestColumnEndsTheRun) {
    auto writer = writerFor(writerXml("writeAllRows='0' testCol='NOPE' testValue='x'"));
    VectorSource source = rowsWithFlags({"a", "b"});
    const RunResult r = runPipeline(*writer, source, sink, gp);
    EXPECT_EQ(r.runCalls, 1);
    EXPECT_TRUE(sink.rows.empty());
    EXPECT_EQ(log.at(1),
              (std::vector<QString>{"ERROR Teradata Writer: cannot find column 'NOPE' to test\n"}));
    EXPECT_EQ(gp.runState.load(), 5);
    EXPECT_EQ(writer->errorFlag, 1);
}

TEST_F(RunFrame, PassThroughLoadsNothing) {
    gp.passThroughOnly = 1;
    auto writer = writerFor(writerXml("writeAllRows='0' testCol='FLAG' testValue='Yes'"));
    VectorSource source = rowsWithFlags({"Yes", "No", "Yes"});
    runPipeline(*writer, source, sink, gp);
    EXPECT_EQ(sink.statuses(), (std::vector<int>{0, 1, 0}));
    EXPECT_FALSE(log.contains(4, "RowSize"));
    EXPECT_EQ(writer->errorFlag, 0);
}

TEST_F(RunFrame, RefusedDatabaseWritesStopAtOpen) {
    gp.allowDatabaseWrites = false;
    gp.refusalMessage = QStringLiteral("writes are off today");
    auto writer = writerFor(writerXml(""));
    VectorSource source = rowsWithFlags({"a"});
    const RunResult r = runPipeline(*writer, source, sink, gp);
    EXPECT_TRUE(r.openRefused);
    EXPECT_TRUE(log.contains(1, "writes are off today"));
    EXPECT_EQ(gp.runState.load(), 5);
    EXPECT_EQ(writer->errorFlag, 1);
    EXPECT_TRUE(sink.rows.empty());
}

TEST_F(RunFrame, UserTextIsNeverAFormat) {
    auto writer = writerFor(
        "<TeradataWriter tableName='%1%2' writeAllRows='0' testCol='FLAG' testValue='Yes'/>");
    VectorSource source = rowsWithFlags({"No"});
    runPipeline(*writer, source, sink, gp);
    EXPECT_TRUE(log.contains(3, "FastLoading \"%1%2\":\n  Records in Brevanto=1\n"))
        << log.joined().toStdString();
}

TEST_F(RunFrame, SecondCloseReleasesNothing) {
    auto writer = writerFor(writerXml(""));
    VectorSource source = rowsWithFlags({"a"});
    runPipeline(*writer, source, sink, gp);
    const TeradataWriterTestPeer peer(*writer);
    EXPECT_FALSE(ring.isOpen());
    EXPECT_FALSE(peer.fastLoad().hasProcess());
    EXPECT_EQ(peer.recordSink().ringStart, nullptr);
    EXPECT_EQ(writer->close(), 0);
    EXPECT_EQ(ring.closes(), 1);
}

}  // namespace
