// The writer's operations on the ring, over its record sink: the rows it
// counts, the error lines of a ring that cannot be made, the end marker, and
// removal. The record path itself is tested on the sink alone.
#include <gtest/gtest.h>

#include <QDir>
#include <cstring>

#include "encoding/field_encoders.h"
#include "platform/fault_injection.h"
#include "transport/shared_ring_layout.h"
#include "writer/tests/run_support.h"

using namespace testing_support;

namespace {

int32_t readInt(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

class SharedRing : public ::testing::Test {
protected:
    LogCapture log;
    GlobalParameters gp;
    CollectingSink sink;
    std::unique_ptr<TeradataWriter> writer;

    // One INTEGER field: records of 1 + 4 bytes, slots of 10.
    void SetUp() override {
        writer = makeWriter("<TeradataWriter tableName='T'/>", &gp);
        writer->connectOutputPin(0, &sink);
        ASSERT_FALSE(writer->open());
        writer->columnPlan.loadColumns = QStringList{"N"};
        writer->columnPlan.fieldEncoders = {encodeIntegerFromInt};
        writer->columnPlan.inputColumnIndexes = {0};
        writer->recordSink.charWidths = {0};
        writer->columnPlan.indicatorByteCount = 1;
        writer->columnPlan.rowSize = 5;
        // The output row as the first row of a run sets it up.
        auto first = row(0);
        OneRow* out = writer->getOutputRowForOutputPin(0);
        out->copyFrom(*first);
        out->setNumberOfColumns(2);
        out->getAllColForWrite()[1] = reinterpret_cast<char*>(&writer->recordSink.rowStatus);
    }
    void TearDown() override { writer->closeSharedRing(); }

    const uint8_t* header() const { return writer->recordSink.header(); }
    int32_t filledUnits() const { return readInt(header() + ring::filledCounterOffset + 4); }
    const uint8_t* slot(int k) const { return writer->recordSink.ringStart + k * 10; }

    std::unique_ptr<OneRow> row(uint32_t value) {
        return makeRow({{"N", Kind::integer}}, {Value::num(value)});
    }
    bool load(uint32_t value) {
        auto r = row(value);
        ++writer->recordSink.rowsIn;
        return writer->loadRow(r.get());
    }
};

TEST_F(SharedRing, CreationWidensTheRowToTheSlotAndHandsTheCastsToTheSink) {
    writer->castChar = 1;
    writer->castFloat = 2;
    ASSERT_EQ(writer->createSharedRing(), ring::CreateStep::made);
    EXPECT_EQ(writer->columnPlan.rowSize, 10);
    EXPECT_EQ(writer->recordSink.ring().slotSize(), 10u);
    EXPECT_EQ(writer->recordSink.castChar, 1);
    EXPECT_EQ(writer->recordSink.castFloat, 2);
    EXPECT_TRUE(
        QString::fromStdString(writer->recordSink.mappingName).startsWith("BrevantoTeradata_"));
}

// The record itself is the sink's; the writer counts the rows, passes them
// on and logs the sink's warnings.
TEST_F(SharedRing, LoadRowCountsSentAndRejectedRows) {
    ASSERT_EQ(writer->createSharedRing(), ring::CreateStep::made);
    EXPECT_FALSE(load(7));
    EXPECT_FALSE(load(0xFFFFFFFF));   // NULL
    EXPECT_FALSE(load(0x80000000u));  // too large for INTEGER: rejected, the run goes on
    EXPECT_EQ(writer->recordSink.rowStatus, 5);
    EXPECT_FALSE(load(9));
    EXPECT_EQ(writer->recordSink.rowStatus, 0);
    EXPECT_EQ(filledUnits(), 3);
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
    EXPECT_EQ(writer->writeEndMarker(), EndMarkerAnswer::written);
    EXPECT_EQ(slot(1)[0], ring::slotKindEnd);
    EXPECT_EQ(filledUnits(), 2);
}

TEST_F(SharedRing, AbsurdBufferSizesFailBeforeAnythingIsMade) {
    for (int32_t size : {-1, 4096}) {
        writer->memoryBufferSize = size;
        writer->columnPlan.rowSize = 5;
        EXPECT_EQ(writer->createSharedRing(), ring::CreateStep::mapping) << size;
        EXPECT_FALSE(writer->recordSink.ring().isOpen());
    }
    EXPECT_EQ(
        log.at(1),
        (std::vector<QString>{
            "Cannot create Shared Memory Window(1): memoryBufferSize -1 is outside 0 to 4095 MiB",
            "Cannot create Shared Memory Window(1): memoryBufferSize 4096 is outside 0 to 4095 "
            "MiB"}));
}

TEST_F(SharedRing, CloseClearsEverythingAndASecondCloseReleasesNothing) {
    ASSERT_EQ(writer->createSharedRing(), ring::CreateStep::made);
    const QString name = QString::fromStdString(writer->recordSink.mappingName);
    writer->closeSharedRing();
    EXPECT_EQ(writer->recordSink.header(), nullptr);
    EXPECT_FALSE(writer->recordSink.ring().isOpen());
    writer->closeSharedRing();
    for (const QString& entry : QDir(QStringLiteral("/dev/shm")).entryList(QDir::Files))
        EXPECT_FALSE(entry.contains(name)) << entry.toStdString();
}

struct CreationFault {
    const char* name;
    platform::OsCall call;
    int skip;
    int window;  // the n of "Cannot create Shared Memory Window(n)"
};

void PrintTo(const CreationFault& c, std::ostream* os) { *os << c.name; }

class SharedRingCreationFault : public SharedRing,
                                public ::testing::WithParamInterface<CreationFault> {
protected:
    void TearDown() override {
        platform::clearInjectedFailures();
        SharedRing::TearDown();
    }
};

TEST_P(SharedRingCreationFault, LogsItsWindowAndLeavesNothingBehind) {
    const CreationFault& c = GetParam();
    platform::failCallAfter(c.call, c.skip);
    EXPECT_EQ(static_cast<int>(writer->createSharedRing()), c.window);
    // One error line, with the failed call in it.
    const std::vector<QString> errors = log.at(1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].startsWith(
        QStringLiteral("Cannot create Shared Memory Window(%1): ").arg(c.window)))
        << errors[0].toStdString();
    EXPECT_TRUE(errors[0].endsWith(QStringLiteral(": failure injected by a test")))
        << errors[0].toStdString();
    // What the sink leaves of a half-made ring is its own test's.
    EXPECT_EQ(writer->recordSink.header(), nullptr);
    writer->closeSharedRing();
    writer->closeSharedRing();
    const QString name = QString::fromStdString(writer->recordSink.mappingName);
    for (const QString& entry :
         QDir(QStringLiteral("/dev/shm")).entryList(QDir::Files | QDir::System))
        EXPECT_FALSE(entry.contains(name)) << entry.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SharedRingCreationFault,
    ::testing::Values(CreationFault{"NoMapping", platform::OsCall::createMapping, 0, 1},
                      CreationFault{"NoSpace", platform::OsCall::reserveMapping, 0, 1},
                      CreationFault{"NoView", platform::OsCall::mapView, 0, 2},
                      CreationFault{"NoFreeSlotCounter", platform::OsCall::createEvent, 0, 3},
                      CreationFault{"NoFilledSlotCounter", platform::OsCall::createSemaphore, 1,
                                    4}),
    [](const ::testing::TestParamInfo<CreationFault>& info) { return info.param.name; });

}  // namespace
