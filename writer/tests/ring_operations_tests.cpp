// The writer's operations on the ring, over its record sink, on a ring in
// memory: the rows it counts, the error lines of a ring that cannot be made
// (every step of the creation, one table), the end marker, and removal. The
// record path itself is tested on the sink alone; the shared ring's own
// creation faults are transport's.
#include <gtest/gtest.h>

#include <cstring>

#include "encoding/field_encoders.h"
#include "transport/shared_ring_layout.h"
#include "writer/teradata_writer_test_peer.h"
#include "writer/tests/run_support.h"
#include "writer/tests/support/memory_slot_ring.h"

using namespace testing_support;

namespace {

class SharedRing : public ::testing::Test {
protected:
    LogCapture log;
    GlobalParameters gp;
    CollectingSink sink;
    MemorySlotRing ring;
    std::unique_ptr<TeradataWriter> writer;
    std::unique_ptr<TeradataWriterTestPeer> peer;

    // One INTEGER field: records of 1 + 4 bytes, slots of 10.
    void SetUp() override {
        writer = makeWriter("<TeradataWriter tableName='T'/>", &gp);
        peer = std::make_unique<TeradataWriterTestPeer>(*writer);
        peer->useRing(ring);
        writer->connectOutputPin(0, &sink);
        ASSERT_FALSE(writer->open());
        ColumnPlan& plan = peer->columnPlan();
        plan.loadColumns = QStringList{"N"};
        plan.fieldEncoders = {encodeIntegerFromInt};
        plan.inputColumnIndexes = {0};
        peer->recordSink().charWidths = {0};
        plan.indicatorByteCount = 1;
        plan.rowSize = 5;
        // The output row as the first row of a run sets it up.
        auto first = row(0);
        OneRow* out = writer->getOutputRowForOutputPin(0);
        out->copyFrom(*first);
        out->setNumberOfColumns(2);
        out->getAllColForWrite()[1] = reinterpret_cast<char*>(&peer->recordSink().rowStatus);
    }
    void TearDown() override { writer->closeSharedRing(); }

    RecordSink& recordSink() { return peer->recordSink(); }
    const uint8_t* slot(int k) const { return ring.slot(static_cast<uint32_t>(k)); }

    std::unique_ptr<OneRow> row(uint32_t value) {
        return makeRow({{"N", Kind::integer}}, {Value::num(value)});
    }
    bool load(uint32_t value) {
        auto r = row(value);
        ++recordSink().rowsIn;
        return writer->loadRow(r.get());
    }
};

TEST_F(SharedRing, CreationWidensTheRowToTheSlotAndHandsTheCastsToTheSink) {
    writer->castChar = 1;
    writer->castFloat = 2;
    ASSERT_EQ(writer->createSharedRing(), ring::CreateStep::made);
    EXPECT_EQ(peer->columnPlan().rowSize, 10);
    EXPECT_EQ(ring.slotSize(), 10u);
    EXPECT_EQ(recordSink().castChar, 1);
    EXPECT_EQ(recordSink().castFloat, 2);
    EXPECT_TRUE(QString::fromStdString(ring.name()).startsWith("BrevantoTeradata_"));
    EXPECT_EQ(ring.name(), recordSink().mappingName);
    EXPECT_EQ(ring.size(), recordSink().mappingSize);
    EXPECT_FALSE(peer->sharedRing().isOpen()) << "the ring lent is the one made";
}

// The record itself is the sink's; the writer counts the rows, passes them
// on and logs the sink's warnings.
TEST_F(SharedRing, LoadRowCountsSentAndRejectedRows) {
    ASSERT_EQ(writer->createSharedRing(), ring::CreateStep::made);
    EXPECT_FALSE(load(7));
    EXPECT_FALSE(load(0xFFFFFFFF));   // NULL
    EXPECT_FALSE(load(0x80000000u));  // too large for INTEGER: rejected, the run goes on
    EXPECT_EQ(recordSink().rowStatus, 5);
    EXPECT_FALSE(load(9));
    EXPECT_EQ(recordSink().rowStatus, 0);
    EXPECT_EQ(ring.filledUnits(), 3);
    EXPECT_EQ(writer->rowsSent, 3);
    EXPECT_EQ(writer->rowsWithErrors, 1);
    EXPECT_EQ(writer->warningFlag, 1);
    EXPECT_EQ(sink.rows.size(), 4u) << "every row passed on";
    const std::vector<QString> warnings = log.at(MainUI::levelWarning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("N"))) << warnings[0].toStdString();
}

TEST_F(SharedRing, EndMarkerGoesIntoTheKeptSlot) {
    ASSERT_EQ(writer->createSharedRing(), ring::CreateStep::made);
    EXPECT_FALSE(load(1));
    EXPECT_FALSE(load(0x80000000u));
    EXPECT_EQ(writer->writeEndMarker(), FreeSlot::taken);
    EXPECT_EQ(slot(1)[0], ring::slotKindEnd);
    EXPECT_EQ(ring.filledUnits(), 2);
}

TEST_F(SharedRing, AbsurdBufferSizesFailBeforeAnythingIsMade) {
    for (int32_t size : {-1, 4096}) {
        writer->memoryBufferSize = size;
        peer->columnPlan().rowSize = 5;
        EXPECT_EQ(writer->createSharedRing(), ring::CreateStep::mapping) << size;
        EXPECT_FALSE(ring.isOpen());
    }
    EXPECT_EQ(ring.creations(), 0);
    EXPECT_EQ(
        log.at(1),
        (std::vector<QString>{
            "Cannot create Shared Memory Window(1): memoryBufferSize -1 is outside 0 to 4095 MiB",
            "Cannot create Shared Memory Window(1): memoryBufferSize 4096 is outside 0 to 4095 "
            "MiB"}));
}

TEST_F(SharedRing, CloseClearsEverythingAndASecondCloseReleasesNothing) {
    ASSERT_EQ(writer->createSharedRing(), ring::CreateStep::made);
    writer->closeSharedRing();
    EXPECT_EQ(recordSink().header(), nullptr);
    EXPECT_EQ(recordSink().ringStart, nullptr);
    EXPECT_FALSE(ring.isOpen());
    writer->closeSharedRing();
    EXPECT_EQ(ring.closes(), 1);
}

// Every step at which making the ring can fail. The shared ring's own table
// (transport/tests/ring_creation_faults_test.cpp) shows which system call
// fails at which step and that it leaves nothing; this one, what the writer
// makes of each: its error line, with the cause, and a sink with no ring.
struct CreationFault {
    const char* name;
    ring::CreateStep step;
    int window;  // the n of "Cannot create Shared Memory Window(n)"
};

void PrintTo(const CreationFault& c, std::ostream* os) { *os << c.name; }

class SharedRingCreationFault : public SharedRing,
                                public ::testing::WithParamInterface<CreationFault> {};

TEST_P(SharedRingCreationFault, LogsItsWindowAndLeavesNoRing) {
    const CreationFault& c = GetParam();
    ring.failCreationAt(c.step, "the call of that step failed: failure injected by a test");
    EXPECT_EQ(static_cast<int>(writer->createSharedRing()), c.window);
    EXPECT_EQ(
        log.at(1),
        (std::vector<QString>{QStringLiteral("Cannot create Shared Memory Window(%1): the call of "
                                             "that step failed: failure injected by a test")
                                  .arg(c.window)}));
    EXPECT_TRUE(QString::fromStdString(recordSink().mappingName).startsWith("BrevantoTeradata_"))
        << "kept, so that what a half-made ring left can be looked for";
    EXPECT_EQ(recordSink().header(), nullptr);
    EXPECT_EQ(recordSink().ringStart, nullptr);
    EXPECT_EQ(recordSink().slotCursor, nullptr);
    EXPECT_FALSE(ring.isOpen());
    EXPECT_EQ(writer->writeEndMarker(), FreeSlot::taken)
        << "without a ring there is nothing to end";
    writer->closeSharedRing();
    writer->closeSharedRing();
    EXPECT_EQ(ring.closes(), 0);
    // Nothing of the failed attempt stands in the way of the next one.
    log.clear();
    EXPECT_EQ(writer->createSharedRing(), ring::CreateStep::made);
    EXPECT_TRUE(log.at(1).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SharedRingCreationFault,
    ::testing::Values(CreationFault{"NoMapping", ring::CreateStep::mapping, 1},
                      CreationFault{"NoView", ring::CreateStep::view, 2},
                      CreationFault{"NoFreeSlotCounter", ring::CreateStep::freeCounter, 3},
                      CreationFault{"NoFilledSlotCounter", ring::CreateStep::filledCounter, 4}),
    [](const ::testing::TestParamInfo<CreationFault>& info) { return info.param.name; });

}  // namespace
