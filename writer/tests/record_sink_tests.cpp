// The record path alone: a ring in memory made by the record sink, records
// written into it, read back as raw bytes and through the ring's reading half;
// the free-slot wait, the end marker and removal. What the ring's creation
// may fail at is the writer's test (ring_operations_tests.cpp), the shared
// ring's own transport's.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

#include "encoding/field_encoders.h"
#include "transport/shared_ring_layout.h"
#include "writer/record_sink.h"
#include "writer/tests/run_support.h"
#include "writer/tests/support/memory_slot_ring.h"
#include "writer/tests/support/writer_step_hook.h"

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
    mutable int runQuestions = 0;
    std::vector<std::string> warnings;

    bool runGoesOn() const override {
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

// The state the encoders write into, on a buffer of the test's own: what a
// record must hold, written by the encoders themselves.
class ReferenceRecord : public EncoderState {
public:
    std::string encoderColumnName(int32_t) const override { return std::string(); }
    void logEncoderWarning(const std::string&) override {}
};

class RecordSinkTest : public ::testing::Test {
protected:
    ColumnPlan plan;
    TestOwner owner{plan};
    QMutex ringLock;
    MemorySlotRing ring;
    RecordSink sink{owner, plan, ringLock, ring};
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
    int32_t freeUnits() const { return ring.freeUnits(); }
    int32_t filledUnits() const { return ring.filledUnits(); }
    const uint8_t* slot(int k) const { return sink.ringStart + k * 10; }
    // Reads the next record as the companion library would and gives its slot
    // back: its kind byte, then the record.
    std::vector<uint8_t> readBack() {
        const uint8_t* got = nullptr;
        if (ring.nextSlot(0, &got) != ring::SlotWait::taken) return {};
        std::vector<uint8_t> record(got, got + 6);
        ring.doneWithSlot();
        return record;
    }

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
    EXPECT_EQ(ring.name(), sink.mappingName);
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
            ReferenceRecord reference;
            reference.charWidths = sink.charWidths;
            reference.indicatorStart = expected.data();
            reference.slotCursor = expected.data() + 1;
            bool rejected = false;
            for (int32_t i = 0; i < 3 && !rejected; ++i)
                rejected = plan.fieldEncoders[static_cast<size_t>(i)](&reference, i, r->cols[i]);
            const int32_t expectedStatus = reference.rowStatus;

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
            QString(),
            QStringLiteral("abc"),
            QStringLiteral("exactly sixteen!"),
            QStringLiteral("Hauptstra\u00DFe 12, Hinterhaus links, zweiter Stock"),
            QString::fromUtf8("Tee \xE6\x9D\xB1\xE4\xBA\xAC 7"),
            QString::fromUtf8("truck \xF0\x9F\x9A\x9A"),
            QString(QChar(0xD800)) + QStringLiteral("lone"),
            QStringLiteral("0123 456,78"),
            QStringLiteral("12345678901234567890.5"),
            QStringLiteral("1234567")};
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

// Once round the ring, each record read back before the next is written.
TEST_F(RecordSinkTest, CursorWrapsFromTheLastSlotToTheFirst) {
    ASSERT_EQ(create(), ring::CreateStep::made);
    const int32_t count = readInt(header() + ring::slotCountOffset);
    for (int32_t i = 0; i < count; ++i) {
        ASSERT_EQ(write(static_cast<uint32_t>(i % 100)), FreeSlot::taken);
        ASSERT_EQ(readBack()[2], i % 100) << i;
    }
    EXPECT_EQ(slot(count - 1)[2], (count - 1) % 100);
    EXPECT_EQ(sink.slotCursor, sink.ringStart);
    EXPECT_EQ(write(77), FreeSlot::taken);
    EXPECT_EQ(slot(0)[2], 77);
    EXPECT_EQ(readBack()[2], 77) << "the reader, too, is back at the first slot";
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

    const uint8_t* got = nullptr;
    for (uint8_t expected : {3, 5, 6}) {
        ASSERT_EQ(ring.nextSlot(0, &got), ring::SlotWait::taken);
        EXPECT_EQ(got[0], 0x00);
        EXPECT_EQ(got[1], 0x00) << "no NULL bit";
        EXPECT_EQ(readInt(got + 2), expected);
        ring.doneWithSlot();
    }
    ASSERT_EQ(ring.nextSlot(0, &got), ring::SlotWait::taken);
    EXPECT_EQ(got[0], 0x63);
    EXPECT_EQ(ring.nextSlot(0, &got), ring::SlotWait::timedOut) << "nothing after the end";
}

// A full ring whose reader gives nothing back: the wait asks after each slice
// whether the run goes on and whether FastLoad is still there, and takes a
// slot given back meanwhile.
TEST_F(RecordSinkTest, AFullRingWaitsUntilTheRunStopsOrFastLoadEnds) {
    ASSERT_EQ(create(), ring::CreateStep::made);
    const int32_t units = freeUnits();
    for (int32_t i = 0; i < units; ++i) ASSERT_EQ(write(static_cast<uint32_t>(i)), FreeSlot::taken);
    EXPECT_EQ(freeUnits(), 0);
    ring.readerGone();

    owner.running = false;
    EXPECT_EQ(write(1), FreeSlot::stopping);
    EXPECT_GE(owner.runQuestions, 1);

    owner.running = true;
    owner.fastLoadEnded = true;
    EXPECT_EQ(write(1), FreeSlot::fastLoadEnded);
    EXPECT_EQ(sink.writeEndMarker(), FreeSlot::fastLoadEnded);

    // Units given back just before FastLoad ended are still the sink's.
    EXPECT_FALSE(readBack().empty());
    EXPECT_EQ(sink.writeEndMarker(), FreeSlot::taken);
}

// The slot comes back while the sink waits for it: the step placed at the
// wait gives it back, and the same wait takes it.
TEST_F(RecordSinkTest, ASlotGivenBackDuringTheWaitIsTaken) {
    ASSERT_EQ(create(), ring::CreateStep::made);
    const int32_t units = freeUnits();
    for (int32_t i = 0; i < units; ++i) ASSERT_EQ(write(static_cast<uint32_t>(i)), FreeSlot::taken);
    static MemorySlotRing* reading;
    reading = &ring;
    WriterStepHookScope hook([](WriterStep step) {
        if (step != WriterStep::freeSlotWait) return;
        const uint8_t* got = nullptr;
        if (reading->nextSlot(0, &got) == ring::SlotWait::taken) reading->doneWithSlot();
    });
    EXPECT_EQ(write(5), FreeSlot::taken);
    EXPECT_EQ(hook.reached(WriterStep::freeSlotWait), 1);
    EXPECT_EQ(owner.runQuestions, 0) << "a slot there after the wait asks nothing";
    EXPECT_EQ(slot(units)[2], 5);
}

// An abort from another thread: the wake gives the waiting sink slots.
TEST_F(RecordSinkTest, AWakeEndsTheWaitForAFreeSlot) {
    ASSERT_EQ(create(), ring::CreateStep::made);
    const int32_t units = freeUnits();
    for (int32_t i = 0; i < units; ++i) ASSERT_EQ(write(static_cast<uint32_t>(i)), FreeSlot::taken);
    static RecordSink* waking;
    waking = &sink;
    WriterStepHookScope hook([](WriterStep step) {
        if (step == WriterStep::freeSlotWait) waking->wakeWriter();
    });
    EXPECT_EQ(write(5), FreeSlot::taken);
    EXPECT_EQ(hook.reached(WriterStep::writerWoken), 1);
    EXPECT_EQ(freeUnits(), 999);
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
        EXPECT_FALSE(ring.isOpen());
        EXPECT_EQ(ring.creations(), 0) << "the ring was never asked";
        EXPECT_EQ(sink.header(), nullptr);
    }
}

TEST_F(RecordSinkTest, CloseClearsEverythingAndASecondCloseReleasesNothing) {
    ASSERT_EQ(create(), ring::CreateStep::made);
    sink.close();
    EXPECT_EQ(sink.ringStart, nullptr);
    EXPECT_EQ(sink.ringEnd, nullptr);
    EXPECT_EQ(sink.header(), nullptr);
    EXPECT_FALSE(ring.isOpen());
    sink.close();
    EXPECT_EQ(ring.closes(), 1);
    WriterStepHookScope hook;
    sink.wakeWriter();
    EXPECT_EQ(ring.freeUnits(), 0) << "a ring that has gone is not woken";
    EXPECT_EQ(hook.reached(WriterStep::writerWoken), 0);
}

}  // namespace
