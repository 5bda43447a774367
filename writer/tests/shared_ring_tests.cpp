// The writer's side of the ring: the header it writes, records in ring order,
// rejected rows keeping their slot, the end marker, and removal.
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
        writer->charWidths = {0};
        writer->columnPlan.indicatorByteCount = 1;
        writer->columnPlan.rowSize = 5;
        // The output row as the first row of a run sets it up.
        auto first = row(0);
        OneRow* out = writer->getOutputRowForOutputPin(0);
        out->copyFrom(*first);
        out->setNumberOfColumns(2);
        out->getAllColForWrite()[1] = reinterpret_cast<char*>(&writer->rowStatus);
    }
    void TearDown() override { writer->closeSharedRing(); }

    const uint8_t* header() const { return writer->ringStart - ring::headerSize; }
    int32_t freeUnits() const { return readInt(header() + ring::freeCounterOffset + 4); }
    int32_t filledUnits() const { return readInt(header() + ring::filledCounterOffset + 4); }
    const uint8_t* slot(int k) const { return writer->ringStart + k * 10; }

    std::unique_ptr<OneRow> row(uint32_t value) { return makeRow({{"N", Kind::integer}}, {Value::num(value)}); }
    bool load(uint32_t value) {
        auto r = row(value);
        ++writer->rowsIn;
        return writer->loadRow(r.get());
    }
};

TEST_F(SharedRing, HeaderAfterCreation) {
    ASSERT_EQ(writer->createSharedRing(), ring::CreateStep::made);
    const ring::Geometry g = ring::computeGeometry(5, 1);
    EXPECT_EQ(writer->columnPlan.rowSize, 10);
    EXPECT_EQ(writer->mappingSize, g.mappingSize);
    EXPECT_EQ(readInt(header() + ring::slotCountOffset), static_cast<int32_t>(g.slotCount));
    EXPECT_EQ(readInt(header() + ring::slotSizeOffset), 10);
    for (uint32_t i = ring::statisticsOffset; i < ring::headerSize; ++i) EXPECT_EQ(header()[i], 0xFF) << i;
    EXPECT_EQ(freeUnits(), static_cast<int32_t>(g.slotCount) - 5);
    EXPECT_EQ(filledUnits(), 0);
    EXPECT_EQ(writer->slotCursor, writer->ringStart);
    EXPECT_EQ(writer->ringEnd, writer->ringStart - ring::headerSize + g.mappingSize);
    EXPECT_TRUE(QString::fromStdString(writer->mappingName).startsWith("BrevantoTeradata_"));
}

TEST_F(SharedRing, RecordsGoInRingOrderAndARejectedRowKeepsItsSlot) {
    ASSERT_EQ(writer->createSharedRing(), ring::CreateStep::made);
    const int32_t freeAtStart = freeUnits();
    EXPECT_FALSE(load(7));
    EXPECT_FALSE(load(0xFFFFFFFF));  // NULL
    EXPECT_EQ(filledUnits(), 2);
    EXPECT_EQ(freeUnits(), freeAtStart - 2);
    EXPECT_EQ(std::vector<uint8_t>(slot(0), slot(0) + 6), (std::vector<uint8_t>{0, 0x00, 7, 0, 0, 0}));
    EXPECT_EQ(slot(1)[1], 0x80) << "the NULL bit of the first field";

    EXPECT_FALSE(load(0x80000000u));  // too large for INTEGER: rejected, the run goes on
    EXPECT_EQ(writer->rowStatus, 5);
    EXPECT_FALSE(writer->needFreeSlot);
    EXPECT_EQ(writer->slotCursor, slot(2));
    EXPECT_EQ(filledUnits(), 2) << "nothing released for a rejected row";

    EXPECT_FALSE(load(9));
    EXPECT_EQ(freeUnits(), freeAtStart - 3) << "the kept slot took no further unit";
    EXPECT_EQ(slot(2)[2], 9);
    EXPECT_EQ(filledUnits(), 3);
    EXPECT_EQ(writer->rowsSent, 3);
    EXPECT_EQ(writer->rowsWithErrors, 1);
    EXPECT_EQ(writer->warningFlag, 1);
}

// The record writer takes the accepting path of the numeric encoders in
// place of their call: every numeric encoder, after a text field and before
// one, at the edges of its range, missing and rejected, must give the record
// (or the rejection) that the encoders themselves give, byte for byte.
TEST_F(SharedRing, NumericFieldsTakenInPlaceMatchTheirEncoders) {
    struct NumericEncoder {
        FieldEncoder encoder;
        int32_t width;
        bool floatingCell;
    };
    const NumericEncoder numeric[] = {
        {encodeIntegerFromInt, 4, false}, {encodeSmallIntFromInt, 2, false},
        {encodeByteIntFromInt, 1, false}, {encodeBigIntFromInt, 8, false},
        {encodeFloatFromInt, 8, false},   {encodeFloatFromDouble, 8, true},
    };
    const uint32_t ints[] = {0, 1, 127, 128, 32767, 32768, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    const uint64_t doubles[] = {0x3FF8000000000000ull, 0x8000000000000000ull, 0xFFF8000000000000ull,
                                0x7FF0000000000000ull, 0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFEull};
    for (const NumericEncoder& n : numeric) {
        const size_t values = n.floatingCell ? std::size(doubles) : std::size(ints);
        for (size_t v = 0; v < values; ++v) {
            SCOPED_TRACE("encoder width " + std::to_string(n.width) + ", value " + std::to_string(v));
            // CHAR(3), the numeric field, CHAR(2): 1 + 3 + width + 2 bytes.
            writer->closeSharedRing();
            ASSERT_FALSE(writer->open());
            writer->columnPlan.loadColumns = QStringList{"A", "N", "B"};
            writer->columnPlan.fieldEncoders = {encodeCharFromText, n.encoder, encodeCharFromText};
            writer->columnPlan.inputColumnIndexes = {0, 1, 2};
            writer->charWidths = {3, 0, 2};
            writer->columnPlan.indicatorByteCount = 1;
            writer->columnPlan.rowSize = 1 + 3 + n.width + 2;
            ASSERT_EQ(writer->createSharedRing(), ring::CreateStep::made);
            const Value cell = n.floatingCell ? Value::dbl([&] {
                double d;
                std::memcpy(&d, &doubles[v], 8);
                return d;
            }())
                                              : Value::num(ints[v]);
            auto r = makeRow({{"A", Kind::text}, {"N", n.floatingCell ? Kind::floating : Kind::integer}, {"B", Kind::text}},
                             {Value::str("ab"), cell, Value::str("c")});
            if (n.floatingCell && doubles[v] == 0xFFFFFFFFFFFFFFFFull) r->setMissingCell(1);
            // The output row of three columns and the status, as the first row sets it up.
            OneRow* out = writer->getOutputRowForOutputPin(0);
            out->copyFrom(*r);
            out->setNumberOfColumns(4);
            out->getAllColForWrite()[3] = reinterpret_cast<char*>(&writer->rowStatus);

            // The reference: the three encoders called one after another.
            std::vector<uint8_t> expected(static_cast<size_t>(writer->columnPlan.rowSize), 0);
            writer->indicatorStart = expected.data();
            writer->slotCursor = expected.data() + 1;
            writer->rowStatus = 0;
            bool rejected = false;
            for (int32_t i = 0; i < 3 && !rejected; ++i)
                rejected = writer->columnPlan.fieldEncoders[static_cast<size_t>(i)](writer.get(), i,
                                                                                    r->cols[i]);
            const int32_t expectedStatus = writer->rowStatus;
            writer->slotCursor = writer->ringStart;

            ++writer->rowsIn;
            EXPECT_FALSE(writer->loadRow(r.get()));
            EXPECT_EQ(writer->rowStatus, expectedStatus);
            EXPECT_EQ(writer->needFreeSlot, !rejected);
            if (rejected) {
                EXPECT_EQ(filledUnits(), 0);
                EXPECT_EQ(writer->slotCursor, writer->ringStart);
            } else {
                EXPECT_EQ(filledUnits(), 1);
                EXPECT_EQ(std::vector<uint8_t>(writer->ringStart + 1, writer->ringStart + 1 + expected.size()),
                          expected);
            }
        }
    }
}

TEST_F(SharedRing, CursorWrapsFromTheLastSlotToTheFirst) {
    ASSERT_EQ(writer->createSharedRing(), ring::CreateStep::made);
    const int32_t count = readInt(header() + ring::slotCountOffset);
    writer->slotCursor = const_cast<uint8_t*>(slot(count - 1));
    EXPECT_FALSE(load(1));
    EXPECT_EQ(slot(count - 1)[2], 1);
    EXPECT_EQ(writer->slotCursor, writer->ringStart);
}

TEST_F(SharedRing, EndMarkerGoesIntoTheKeptSlot) {
    ASSERT_EQ(writer->createSharedRing(), ring::CreateStep::made);
    EXPECT_FALSE(load(1));
    EXPECT_FALSE(load(0x80000000u));
    const int32_t freeBefore = freeUnits();
    EXPECT_EQ(writer->writeEndMarker(), EndMarkerAnswer::written);
    EXPECT_EQ(slot(1)[0], ring::slotKindEnd);
    EXPECT_EQ(freeUnits(), freeBefore);
    EXPECT_EQ(filledUnits(), 2);
}

TEST_F(SharedRing, EveryRowRejectedLeavesOnlyTheEndMarker) {
    ASSERT_EQ(writer->createSharedRing(), ring::CreateStep::made);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(load(0x90000000u));
    EXPECT_EQ(writer->writeEndMarker(), EndMarkerAnswer::written);
    EXPECT_EQ(slot(0)[0], ring::slotKindEnd);
    EXPECT_EQ(filledUnits(), 1);
    EXPECT_EQ(writer->rowsSent, 0);
}

TEST_F(SharedRing, AbsurdBufferSizesFailBeforeAnythingIsMade) {
    for (int32_t size : {-1, 4096}) {
        writer->memoryBufferSize = size;
        writer->columnPlan.rowSize = 5;
        EXPECT_EQ(writer->createSharedRing(), ring::CreateStep::mapping) << size;
        EXPECT_FALSE(writer->sharedRing.mapping().isOpen());
        EXPECT_FALSE(writer->sharedRing.freeSlots().isValid());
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
    const QString name = QString::fromStdString(writer->mappingName);
    writer->closeSharedRing();
    EXPECT_EQ(writer->ringStart, nullptr);
    EXPECT_FALSE(writer->sharedRing.freeSlots().isValid());
    EXPECT_FALSE(writer->sharedRing.filledSlots().isValid());
    EXPECT_FALSE(writer->sharedRing.mapping().isOpen());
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

class SharedRingCreationFault : public SharedRing, public ::testing::WithParamInterface<CreationFault> {
protected:
    void TearDown() override {
        platform::clearInjectedFailures();
        SharedRing::TearDown();
    }
};

TEST_P(SharedRingCreationFault, LogsItsWindowAndLeavesEveryFieldClear) {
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
    EXPECT_EQ(writer->ringStart, nullptr);
    EXPECT_EQ(writer->slotCursor, nullptr);
    EXPECT_FALSE(writer->sharedRing.isOpen());
    EXPECT_FALSE(writer->sharedRing.mapping().isOpen());
    EXPECT_FALSE(writer->sharedRing.freeSlots().isValid());
    EXPECT_FALSE(writer->sharedRing.filledSlots().isValid());
    writer->closeSharedRing();
    writer->closeSharedRing();
    const QString name = QString::fromStdString(writer->mappingName);
    for (const QString& entry : QDir(QStringLiteral("/dev/shm")).entryList(QDir::Files | QDir::System))
        EXPECT_FALSE(entry.contains(name)) << entry.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SharedRingCreationFault,
    ::testing::Values(CreationFault{"NoMapping", platform::OsCall::createMapping, 0, 1},
                      CreationFault{"NoSpace", platform::OsCall::reserveMapping, 0, 1},
                      CreationFault{"NoView", platform::OsCall::mapView, 0, 2},
                      CreationFault{"NoFreeSlotCounter", platform::OsCall::createEvent, 0, 3},
                      CreationFault{"NoFilledSlotCounter", platform::OsCall::createSemaphore, 1, 4}),
    [](const ::testing::TestParamInfo<CreationFault>& info) { return info.param.name; });

}  // namespace
