// The record path alone: a real ring made by the record sink, records written
// into it, read back as raw bytes and through the ring's reading half; the
// free-slot wait, the end marker and removal.
#include <gtest/gtest.h>

#include <QDir>
#include <cstring>
#include <iterator>

#include "encoding/field_encoders.h"
#include "platform/fault_injection.h"
#include "transport/ring_reader.h"
#include "transport/shared_ring_layout.h"
#include "writer/record_sink.h"
#include "writer/tests/run_support.h"

using namespace testing_support;

namespace {

int32_t readInt(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Answers what the sink asks as a test sets it; keeps the warnings.
class TestOwner : public RecordSinkOwner {
public:
    explicit TestOwner(const ColumnPlan& plan) : plan(plan) {}
    bool running = true;
    bool fastLoadEnded = false;
    int runQuestions = 0;
    std::vector<std::string> warnings;

    bool runGoesOn() override {
        ++runQuestions;
        return running;
    }
    bool fastLoadHasEnded() override { return fastLoadEnded; }
    std::string sinkColumnName(int32_t position) const override {
        return plan.loadColumns.value(position).toStdString();
    }
    void logSinkWarning(const std::string& utf8Text) override { warnings.push_back(utf8Text); }

private:
    const ColumnPlan& plan;
};

bool noneInDevShm(const std::string& name) {
    for (const QString& entry :
         QDir(QStringLiteral("/dev/shm")).entryList(QDir::Files | QDir::System))
        if (entry.contains(QString::fromStdString(name))) return false;
    return true;
}

class RecordSinkTest : public ::testing::Test {
protected:
    ColumnPlan plan;
    TestOwner owner{plan};
    QMutex ringLock;
    RecordSink sink{owner, plan, ringLock};
    int32_t memoryBufferSize = 1;

    // One INTEGER field: records of 1 + 4 bytes, slots of 10.
    void SetUp() override {
        plan.loadColumns = QStringList{"N"};
        plan.fieldEncoders = {encodeIntegerFromInt};
        plan.inputColumnIndexes = {0};
        plan.indicatorByteCount = 1;
        plan.rowSize = 5;
        sink.charWidths = {0};
        sink.startRun();
    }
    void TearDown() override { sink.close(); }

    static std::string ringName() {
        static int made = 0;
        return ring::mappingName(0x5EC0000000ull + static_cast<uint64_t>(::getpid()), ++made);
    }
    ring::CreateStep create() {
        std::string error;
        return sink.create(ringName(), memoryBufferSize, &error);
    }

    const uint8_t* header() const { return sink.header(); }
    // Free slots not used yet: the counter's, and those the writer took from
    // it in a batch and holds.
    int32_t freeUnits() const {
        return readInt(header() + ring::freeCounterOffset + 4) + sink.ring().freeSlotsInHand();
    }
    int32_t filledUnits() const { return readInt(header() + ring::filledCounterOffset + 4); }
    const uint8_t* slot(int k) const { return sink.ringStart + k * 10; }

    // As the writer's row loop does: a slot first, unless one is held.
    FreeSlot write(const Value& value) {
        if (sink.needFreeSlot) {
            const FreeSlot wait = sink.acquireFreeSlot();
            if (wait != FreeSlot::taken) return wait;
            sink.needFreeSlot = false;
        }
        auto r = makeRow({{"N", Kind::integer}}, {value});
        ++sink.rowsIn;
        sink.rowStatus = 0;
        sink.writeRecord(r->cols);
        return FreeSlot::taken;
    }
    FreeSlot write(uint32_t value) { return write(Value::num(value)); }
};

TEST_F(RecordSinkTest, HeaderAfterCreation) {
    ASSERT_EQ(create(), ring::CreateStep::made);
    const ring::Geometry g = ring::computeGeometry(5, 1);
    EXPECT_EQ(sink.ring().slotSize(), 10u);
    EXPECT_EQ(sink.mappingSize, g.mappingSize);
    EXPECT_EQ(sink.header(), sink.ringStart - ring::headerSize);
    EXPECT_EQ(readInt(header() + ring::slotCountOffset), static_cast<int32_t>(g.slotCount));
    EXPECT_EQ(readInt(header() + ring::slotSizeOffset), 10);
    for (uint32_t i = ring::statisticsOffset; i < ring::headerSize; ++i)
        EXPECT_EQ(header()[i], 0xFF) << i;
    EXPECT_EQ(freeUnits(), static_cast<int32_t>(g.slotCount) - 5);
    EXPECT_EQ(filledUnits(), 0);
    EXPECT_EQ(sink.slotCursor, sink.ringStart);
    EXPECT_EQ(sink.ringEnd, sink.ringStart - ring::headerSize + g.mappingSize);
    EXPECT_TRUE(QString::fromStdString(sink.mappingName).startsWith("BrevantoTeradata_"));
    EXPECT_EQ(sink.fieldSteps, std::vector<FieldStep>{FieldStep::integer});
    EXPECT_TRUE(sink.needFreeSlot);
}

TEST_F(RecordSinkTest, RecordsGoInRingOrderAndARejectedRowKeepsItsSlot) {
    ASSERT_EQ(create(), ring::CreateStep::made);
    const int32_t freeAtStart = freeUnits();
    EXPECT_EQ(write(7), FreeSlot::taken);
    EXPECT_EQ(sink.rowStatus, 0);
    EXPECT_TRUE(sink.needFreeSlot);
    EXPECT_EQ(write(Value::none()), FreeSlot::taken);
    EXPECT_EQ(filledUnits(), 2);
    EXPECT_EQ(freeUnits(), freeAtStart - 2);
    EXPECT_EQ(std::vector<uint8_t>(slot(0), slot(0) + 6),
              (std::vector<uint8_t>{0, 0x00, 7, 0, 0, 0}));
    EXPECT_EQ(slot(1)[1], 0x80) << "the NULL bit of the first field";

    // Too large for INTEGER: rejected, and the warning names the column.
    EXPECT_EQ(write(0x80000000u), FreeSlot::taken);
    EXPECT_EQ(sink.rowStatus, 5);
    EXPECT_FALSE(sink.needFreeSlot);
    EXPECT_EQ(sink.slotCursor, slot(2));
    EXPECT_EQ(filledUnits(), 2) << "nothing released for a rejected row";
    ASSERT_EQ(owner.warnings.size(), 1u);
    EXPECT_NE(owner.warnings[0].find('N'), std::string::npos) << owner.warnings[0];
    EXPECT_EQ(sink.warningCount, 1);

    EXPECT_EQ(write(9), FreeSlot::taken);
    EXPECT_EQ(freeUnits(), freeAtStart - 3) << "the kept slot took no further unit";
    EXPECT_EQ(slot(2)[2], 9);
    EXPECT_EQ(filledUnits(), 3);
}

// The sink takes the accepting path of the numeric encoders in place of their
// call: every numeric encoder, after a text field and before one, at the edges
// of its range, missing and rejected, must give the record (or the rejection)
// that the encoders themselves give, byte for byte.
TEST_F(RecordSinkTest, NumericFieldsTakenInPlaceMatchTheirEncoders) {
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
    const uint32_t ints[] = {0,     1,           127,         128,         32767,
                             32768, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    const uint64_t doubles[] = {0x3FF8000000000000ull, 0x8000000000000000ull,
                                0xFFF8000000000000ull, 0x7FF0000000000000ull,
                                0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFEull};
    for (const NumericEncoder& n : numeric) {
        const size_t values = n.floatingCell ? std::size(doubles) : std::size(ints);
        for (size_t v = 0; v < values; ++v) {
            SCOPED_TRACE("encoder width " + std::to_string(n.width) + ", value " +
                         std::to_string(v));
            // CHAR(3), the numeric field, CHAR(2): 1 + 3 + width + 2 bytes.
            sink.close();
            sink.startRun();
            plan.loadColumns = QStringList{"A", "N", "B"};
            plan.fieldEncoders = {encodeCharFromText, n.encoder, encodeCharFromText};
            plan.inputColumnIndexes = {0, 1, 2};
            sink.charWidths = {3, 0, 2};
            plan.indicatorByteCount = 1;
            plan.rowSize = 1 + 3 + n.width + 2;
            ASSERT_EQ(create(), ring::CreateStep::made);
            const Value cell = n.floatingCell ? Value::dbl([&] {
                double d;
                std::memcpy(&d, &doubles[v], 8);
                return d;
            }())
                                              : Value::num(ints[v]);
            auto r = makeRow({{"A", Kind::text},
                              {"N", n.floatingCell ? Kind::floating : Kind::integer},
                              {"B", Kind::text}},
                             {Value::str("ab"), cell, Value::str("c")});
            if (n.floatingCell && doubles[v] == 0xFFFFFFFFFFFFFFFFull) r->setMissingCell(1);

            // The reference: the three encoders called one after another.
            std::vector<uint8_t> expected(static_cast<size_t>(plan.rowSize), 0);
            sink.indicatorStart = expected.data();
            sink.slotCursor = expected.data() + 1;
            sink.rowStatus = 0;
            bool rejected = false;
            for (int32_t i = 0; i < 3 && !rejected; ++i)
                rejected = plan.fieldEncoders[static_cast<size_t>(i)](&sink, i, r->cols[i]);
            const int32_t expectedStatus = sink.rowStatus;
            sink.slotCursor = sink.ringStart;

            ASSERT_EQ(sink.acquireFreeSlot(), FreeSlot::taken);
            sink.needFreeSlot = false;
            sink.rowStatus = 0;
            EXPECT_EQ(sink.writeRecord(r->cols), rejected);
            EXPECT_EQ(sink.rowStatus, expectedStatus);
            EXPECT_EQ(sink.needFreeSlot, !rejected);
            if (rejected) {
                EXPECT_EQ(filledUnits(), 0);
                EXPECT_EQ(sink.slotCursor, sink.ringStart);
            } else {
                EXPECT_EQ(filledUnits(), 1);
                EXPECT_EQ(
                    std::vector<uint8_t>(sink.ringStart + 1, sink.ringStart + 1 + expected.size()),
                    expected);
            }
        }
    }
}

// A CHAR field from text, and a numeric one, is taken in place when the text
// is there and goes in: the same bytes as its encoder's, and the encoder's
// own answer (a NULL, a rejection) otherwise. An INTEGER behind it shows where
// the cursor ended.
TEST_F(RecordSinkTest, CharFieldsTakenInPlaceMatchTheirEncoder) {
    for (FieldEncoder charEncoder : {encodeCharFromText, encodeNumberCharFromText}) {
        const QString texts[] = {
            QString(), QStringLiteral("abc"), QStringLiteral("exactly sixteen!"),
            QStringLiteral("Hauptstra\u00DFe 12, Hinterhaus links, zweiter Stock"),
            QString::fromUtf8("Tee \xE6\x9D\xB1\xE4\xBA\xAC 7"), QString::fromUtf8("truck \xF0\x9F\x9A\x9A"),
            QString(QChar(0xD800)) + QStringLiteral("lone"), QStringLiteral("0123 456,78"),
            QStringLiteral("12345678901234567890.5"), QStringLiteral("1234567")};
        const int32_t widths[] = {0, 1, 2, 5, 7, 16, 40, -3};
        for (size_t t = 0; t <= std::size(texts); ++t) {
            const bool missing = t == std::size(texts);
            for (int32_t width : widths) {
                for (int32_t castChar = 0; castChar <= 1; ++castChar) {
                    SCOPED_TRACE("text " + std::to_string(t) + ", width " + std::to_string(width) +
                                 ", castChar " + std::to_string(castChar));
                    const int32_t fieldBytes = width < 0 ? 0 : width;
                    sink.close();
                    sink.startRun();
                    plan.loadColumns = QStringList{"T", "N"};
                    plan.fieldEncoders = {charEncoder, encodeIntegerFromInt};
                    plan.inputColumnIndexes = {0, 1};
                    sink.charWidths = {width, 0};
                    sink.castChar = castChar;
                    plan.indicatorByteCount = 1;
                    plan.rowSize = 1 + fieldBytes + 4;
                    ASSERT_EQ(create(), ring::CreateStep::made);
                    auto r = makeRow({{"T", Kind::text}, {"N", Kind::integer}},
                                     {missing ? Value() : Value::str(texts[t]), Value::num(77)});

                    std::vector<uint8_t> expected(static_cast<size_t>(plan.rowSize), 0);
                    sink.indicatorStart = expected.data();
                    sink.slotCursor = expected.data() + 1;
                    sink.rowStatus = 0;
                    bool rejected = false;
                    for (int32_t i = 0; i < 2 && !rejected; ++i)
                        rejected = plan.fieldEncoders[static_cast<size_t>(i)](&sink, i, r->cols[i]);
                    const int32_t expectedStatus = sink.rowStatus;
                    sink.slotCursor = sink.ringStart;

                    ASSERT_EQ(sink.acquireFreeSlot(), FreeSlot::taken);
                    sink.needFreeSlot = false;
                    sink.rowStatus = 0;
                    EXPECT_EQ(sink.writeRecord(r->cols), rejected);
                    EXPECT_EQ(sink.rowStatus, expectedStatus);
                    if (!rejected) {
                        EXPECT_EQ(std::vector<uint8_t>(sink.ringStart + 1,
                                                       sink.ringStart + 1 + expected.size()),
                                  expected);
                    }
                }
            }
        }
    }
    sink.castChar = 0;
}

TEST_F(RecordSinkTest, CursorWrapsFromTheLastSlotToTheFirst) {
    ASSERT_EQ(create(), ring::CreateStep::made);
    const int32_t count = readInt(header() + ring::slotCountOffset);
    sink.slotCursor = const_cast<uint8_t*>(slot(count - 1));
    EXPECT_EQ(write(1), FreeSlot::taken);
    EXPECT_EQ(slot(count - 1)[2], 1);
    EXPECT_EQ(sink.slotCursor, sink.ringStart);
}

TEST_F(RecordSinkTest, EndMarkerGoesIntoTheKeptSlot) {
    ASSERT_EQ(create(), ring::CreateStep::made);
    write(1);
    write(0x80000000u);
    const int32_t freeBefore = freeUnits();
    EXPECT_EQ(sink.writeEndMarker(), FreeSlot::taken);
    EXPECT_EQ(slot(1)[0], ring::slotKindEnd);
    EXPECT_EQ(freeUnits(), freeBefore);
    EXPECT_EQ(filledUnits(), 2);
}

// With the host's word that it says when no further row is at hand, records
// wait for a batch; they go when it says so, and with the end marker.
TEST_F(RecordSinkTest, RecordsHeldBackGoWhenTheInputPausesAndWithTheEndMarker) {
    sink.holdBackRecords(true);
    ASSERT_EQ(create(), ring::CreateStep::made);
    write(1);
    write(2);
    EXPECT_EQ(filledUnits(), 0);
    EXPECT_EQ(sink.recordsHeldBack(), 2);
    sink.handOverHeldRecords();
    EXPECT_EQ(filledUnits(), 2);
    EXPECT_EQ(sink.recordsHeldBack(), 0);
    write(3);
    EXPECT_EQ(filledUnits(), 2);
    // A rejected row (its slot stays for the next row) lets the held go.
    write(0x80000000u);
    EXPECT_EQ(filledUnits(), 3);
    write(4);
    EXPECT_EQ(filledUnits(), 3);
    EXPECT_EQ(sink.writeEndMarker(), FreeSlot::taken);
    EXPECT_EQ(filledUnits(), 5);
    EXPECT_EQ(slot(4)[0], ring::slotKindEnd);
    EXPECT_EQ(sink.recordsHeldBack(), 0);
}

// Taken back, the word leaves nothing behind: what was held goes at once.
TEST_F(RecordSinkTest, RecordsHeldBackGoWhenTheHostTakesItsWordBack) {
    sink.holdBackRecords(true);
    ASSERT_EQ(create(), ring::CreateStep::made);
    write(1);
    EXPECT_EQ(filledUnits(), 0);
    sink.holdBackRecords(false);
    EXPECT_EQ(filledUnits(), 1);
    write(2);
    EXPECT_EQ(filledUnits(), 2);
}

TEST_F(RecordSinkTest, EveryRowRejectedLeavesOnlyTheEndMarker) {
    ASSERT_EQ(create(), ring::CreateStep::made);
    for (int i = 0; i < 3; ++i) write(0x90000000u);
    EXPECT_EQ(sink.writeEndMarker(), FreeSlot::taken);
    EXPECT_EQ(slot(0)[0], ring::slotKindEnd);
    EXPECT_EQ(filledUnits(), 1);
}

TEST_F(RecordSinkTest, WithoutARingThereIsNothingToEnd) {
    EXPECT_EQ(sink.writeEndMarker(), FreeSlot::taken);
    EXPECT_EQ(sink.header(), nullptr);
}

// The reading half, written from the layout: slot k at 10 * k, kind byte
// first, the record after it, the end marker's kind 'c'.
TEST_F(RecordSinkTest, TheReaderGetsTheRecordsInOrderAndThenTheEnd) {
    ASSERT_EQ(create(), ring::CreateStep::made);
    const uint32_t values[] = {3, 0x80000000u, 5, 6};  // the second is rejected
    for (uint32_t v : values) write(v);
    ASSERT_EQ(sink.writeEndMarker(), FreeSlot::taken);

    ring::RingReader reader;
    std::string error;
    ASSERT_TRUE(reader.open(sink.mappingName, sink.mappingSize, &error)) << error;
    const uint8_t* got = nullptr;
    for (uint8_t expected : {3, 5, 6}) {
        ASSERT_EQ(reader.nextSlot(0, &got), ring::SlotWait::taken);
        EXPECT_EQ(got[0], 0x00);
        EXPECT_EQ(got[1], 0x00) << "no NULL bit";
        EXPECT_EQ(readInt(got + 2), expected);
        reader.doneWithSlot();
    }
    ASSERT_EQ(reader.nextSlot(0, &got), ring::SlotWait::taken);
    EXPECT_EQ(got[0], 0x63);
}

// A full ring: the wait asks between slices whether the run goes on and
// whether FastLoad is still there, and takes a slot given back meanwhile.
TEST_F(RecordSinkTest, AFullRingWaitsUntilTheRunStopsOrFastLoadEnds) {
    ASSERT_EQ(create(), ring::CreateStep::made);
    const int32_t units = freeUnits();
    for (int32_t i = 0; i < units; ++i) ASSERT_EQ(write(static_cast<uint32_t>(i)), FreeSlot::taken);
    EXPECT_EQ(freeUnits(), 0);

    owner.running = false;
    EXPECT_EQ(write(1), FreeSlot::stopping);
    EXPECT_GE(owner.runQuestions, 1);

    owner.running = true;
    owner.fastLoadEnded = true;
    EXPECT_EQ(write(1), FreeSlot::fastLoadEnded);
    EXPECT_EQ(sink.writeEndMarker(), FreeSlot::fastLoadEnded);

    // Units given back just before FastLoad ended are still the sink's.
    ring::RingReader reader;
    std::string error;
    ASSERT_TRUE(reader.open(sink.mappingName, sink.mappingSize, &error)) << error;
    const uint8_t* got = nullptr;
    ASSERT_EQ(reader.nextSlot(0, &got), ring::SlotWait::taken);
    reader.doneWithSlot();
    reader.giveBackSlots();
    EXPECT_EQ(sink.writeEndMarker(), FreeSlot::taken);
}

TEST_F(RecordSinkTest, AbsurdBufferSizesFailBeforeAnythingIsMade) {
    const struct {
        int32_t size;
        const char* cause;
    } cases[] = {{-1, "memoryBufferSize -1 is outside 0 to 4095 MiB"},
                 {4096, "memoryBufferSize 4096 is outside 0 to 4095 MiB"}};
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(sink.create(ringName(), c.size, &error), ring::CreateStep::mapping) << c.size;
        EXPECT_EQ(error, c.cause);
        EXPECT_FALSE(sink.ring().mapping().isOpen());
        EXPECT_FALSE(sink.ring().freeSlots().isValid());
        EXPECT_EQ(sink.header(), nullptr);
    }
}

TEST_F(RecordSinkTest, CloseClearsEverythingAndASecondCloseReleasesNothing) {
    ASSERT_EQ(create(), ring::CreateStep::made);
    sink.close();
    EXPECT_EQ(sink.ringStart, nullptr);
    EXPECT_EQ(sink.ringEnd, nullptr);
    EXPECT_EQ(sink.header(), nullptr);
    EXPECT_FALSE(sink.ring().freeSlots().isValid());
    EXPECT_FALSE(sink.ring().filledSlots().isValid());
    EXPECT_FALSE(sink.ring().mapping().isOpen());
    sink.close();
    EXPECT_TRUE(noneInDevShm(sink.mappingName));
}

struct CreationFault {
    const char* name;
    platform::OsCall call;
    int skip;
    ring::CreateStep step;
};

void PrintTo(const CreationFault& c, std::ostream* os) { *os << c.name; }

class RecordSinkCreationFault : public RecordSinkTest,
                                public ::testing::WithParamInterface<CreationFault> {
protected:
    void TearDown() override {
        platform::clearInjectedFailures();
        RecordSinkTest::TearDown();
    }
};

TEST_P(RecordSinkCreationFault, NamesTheFailedCallAndLeavesNothingMade) {
    const CreationFault& c = GetParam();
    platform::failCallAfter(c.call, c.skip);
    std::string error;
    const std::string name = ringName();
    EXPECT_EQ(sink.create(name, memoryBufferSize, &error), c.step);
    EXPECT_TRUE(
        QString::fromStdString(error).endsWith(QStringLiteral(": failure injected by a test")))
        << error;
    EXPECT_EQ(sink.mappingName, name)
        << "kept, so that what a half-made ring left can be looked for";
    EXPECT_EQ(sink.ringStart, nullptr);
    EXPECT_EQ(sink.slotCursor, nullptr);
    EXPECT_FALSE(sink.ring().isOpen());
    EXPECT_FALSE(sink.ring().mapping().isOpen());
    EXPECT_FALSE(sink.ring().freeSlots().isValid());
    EXPECT_FALSE(sink.ring().filledSlots().isValid());
    sink.close();
    sink.close();
    EXPECT_TRUE(noneInDevShm(name));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, RecordSinkCreationFault,
    ::testing::Values(
        CreationFault{"NoMapping", platform::OsCall::createMapping, 0, ring::CreateStep::mapping},
        CreationFault{"NoSpace", platform::OsCall::reserveMapping, 0, ring::CreateStep::mapping},
        CreationFault{"NoView", platform::OsCall::mapView, 0, ring::CreateStep::view},
        CreationFault{"NoFreeSlotCounter", platform::OsCall::createEvent, 0,
                      ring::CreateStep::freeCounter},
        CreationFault{"NoFilledSlotCounter", platform::OsCall::createSemaphore, 1,
                      ring::CreateStep::filledCounter}),
    [](const ::testing::TestParamInfo<CreationFault>& info) { return info.param.name; });

}  // namespace
