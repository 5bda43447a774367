// The companion library's two entry points called in this process, as
// FastLoad would call them, against a ring made by the test.
#include <gtest/gtest.h>

#include <QLibrary>
#include <cstring>
#include <memory>
#include <string>

#include "companion/tests/test_ring.h"
#include "fastload_exits/fastload_exits.h"

using companiontest::TestRing;

namespace {

struct Companion {
    fastload::InmodEntry blkexit = nullptr;
    fastload::NotifyEntry dynamn = nullptr;
};

const Companion& companion() {
    static Companion c = [] {
        Companion loaded;
        QLibrary library(QStringLiteral(COMPANION_PATH));
        if (library.load()) {
            loaded.blkexit = reinterpret_cast<fastload::InmodEntry>(library.resolve("BLKEXIT"));
            loaded.dynamn = reinterpret_cast<fastload::NotifyEntry>(library.resolve("_dynamn"));
        }
        return loaded;
    }();
    return c;
}

class Entry : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(companion().blkexit, nullptr) << COMPANION_PATH;
        ASSERT_NE(companion().dynamn, nullptr);
        record = std::make_unique<fastload::InmodRecord>();
    }
    // Every test leaves the library without a ring.
    void TearDown() override { exitEvent(0); }

    int32_t inmod(int32_t code) {
        record->status = code;
        record->length = -1;
        const int32_t returned = companion().blkexit(record.get());
        EXPECT_EQ(returned, record->status);
        return returned;
    }
    std::string body() const {
        return std::string(record->body, static_cast<size_t>(record->length));
    }

    int32_t notifyInit(const std::string& text) {
        fastload::NotifyMessage m{};
        m.event = fastload::notifyInitialize;
        m.data.initialize.userStringLength = static_cast<uint32_t>(text.size());
        std::memcpy(m.data.initialize.userString, text.data(),
                    std::min<size_t>(text.size(), fastload::notifyTextCapacity));
        return companion().dynamn(&m);
    }
    int32_t exitEvent(int32_t code) {
        fastload::NotifyMessage m{};
        m.event = fastload::notifyExit;
        m.data.exit.code = static_cast<uint32_t>(code);
        return companion().dynamn(&m);
    }
    int32_t countEvent(uint32_t event, uint32_t count) {
        fastload::NotifyMessage m{};
        m.event = event;
        m.data.phase2End.count = count;
        return companion().dynamn(&m);
    }

    std::unique_ptr<fastload::InmodRecord> record;
};

TEST_F(Entry, WithoutARingEveryRecordCallFails) {
    EXPECT_EQ(inmod(fastload::inmodFirstCall), fastload::inmodNoRing);
    EXPECT_EQ(record->length, 0);
    EXPECT_EQ(inmod(fastload::inmodNextRecord), fastload::inmodNoRing);
    EXPECT_EQ(inmod(fastload::inmodCheckpoint), fastload::inmodNoRing);
    EXPECT_EQ(inmod(fastload::inmodJobEnd), fastload::inmodOk) << "nothing to clean up";
    EXPECT_EQ(countEvent(fastload::notifyPhase2End, 1), fastload::notifyNoRing);
    EXPECT_EQ(countEvent(fastload::notifyDatabaseRestart, 0), fastload::notifyOk)
        << "events without data are fine";
    EXPECT_EQ(countEvent(99, 0), fastload::notifyOk) << "unknown events are ignored";
}

TEST_F(Entry, RefusesTextsThatNameNoUsableRing) {
    for (const char* text : {"", "abc", "1048824", "1048824 ", "01 BrevantoTeradata_1_0",
                             "-5 BrevantoTeradata_1_0", "99999999999 BrevantoTeradata_1_0",
                             "1048824 BrevantoTeradata_no_such_ring", "1048824 Brevanto/../etc"}) {
        EXPECT_EQ(notifyInit(text), fastload::notifyInitFailed) << text;
        EXPECT_EQ(inmod(fastload::inmodFirstCall), fastload::inmodNoRing) << text;
    }
}

TEST_F(Entry, RefusesAHeaderThatDoesNotFillTheMapping) {
    struct Case {
        const char* name;
        int32_t count;
        int32_t size;
        int sizeDelta;  // added to the mapping size named in the TEXT
    };
    for (const Case& c :
         {Case{"more slots than the mapping holds", 8, 15, 0}, Case{"no slots", 0, 15, 0},
          Case{"slots smaller than their overhead", 7, 4, 0}, Case{"negative size", 7, -15, 0},
          Case{"a TEXT size below the mapping's", 7, 15, -1}}) {
        TestRing ring;
        std::string error;
        ASSERT_TRUE(ring.create(10, 7, &error)) << error;
        ring.setHeader(c.count, c.size);
        const std::string text = ring::notifyText(ring.mappingSize + c.sizeDelta, ring.name());
        EXPECT_EQ(notifyInit(text), fastload::notifyInitFailed) << c.name;
        EXPECT_EQ(inmod(fastload::inmodFirstCall), fastload::inmodNoRing) << c.name;
    }
}

TEST_F(Entry, ReadsRecordsInRingOrderAcrossManyWraps) {
    TestRing ring;
    std::string error;
    ASSERT_TRUE(ring.create(12, 7, &error)) << error;  // two free slots at a time
    const QStringList before = companiontest::namesInDevShm(ring.name());
    ASSERT_EQ(before.size(), 5) << before.join(' ').toStdString()
                                << " (the mapping and two names per counter)";
    ASSERT_EQ(notifyInit(ring.notifyText()), fastload::notifyOk);
    EXPECT_TRUE(companiontest::namesInDevShm(ring.name()).isEmpty())
        << "the names go as soon as the library holds them: "
        << companiontest::namesInDevShm(ring.name()).join(' ').toStdString();
    EXPECT_EQ(notifyInit(ring.notifyText()), fastload::notifyInitFailed)
        << "a second initialisation";

    auto recordText = [](int i) {
        std::string r = "record " + std::to_string(i);
        r.resize(12, '.');
        return r;
    };
    int written = 0;
    for (int i = 0; i < 40; ++i) {
        // The ring gives the writer two slots; each record read frees one.
        while (written < 40 && written < i + 2)
            ASSERT_TRUE(ring.writeRecord(recordText(written++)));
        ASSERT_EQ(inmod(i == 0 ? fastload::inmodFirstCall : fastload::inmodNextRecord),
                  fastload::inmodOk);
        ASSERT_EQ(record->length, 12);
        EXPECT_EQ(body(), recordText(i));
    }
    EXPECT_EQ(inmod(fastload::inmodCheckpoint), fastload::inmodOk);
    EXPECT_EQ(record->length, 0);
    ASSERT_TRUE(ring.writeEnd());
    EXPECT_EQ(inmod(fastload::inmodNextRecord), fastload::inmodOk);
    EXPECT_EQ(record->length, 0) << "end of input";
    EXPECT_EQ(inmod(fastload::inmodNextRecord), fastload::inmodOk);
    EXPECT_EQ(record->length, 0) << "and it stays there";
    EXPECT_EQ(inmod(fastload::inmodJobEnd), fastload::inmodOk);
    EXPECT_EQ(inmod(fastload::inmodNextRecord), fastload::inmodInputClosed);

    // The statistics still reach the header after the input module's end.
    fastload::NotifyMessage phase1{};
    phase1.event = fastload::notifyPhase1End;
    phase1.data.phase1End = {40, 1, 2, 37};
    ASSERT_EQ(companion().dynamn(&phase1), fastload::notifyOk);
    ASSERT_EQ(countEvent(fastload::notifyPhase2End, 35), fastload::notifyOk);
    ASSERT_EQ(countEvent(fastload::notifyErrorTable1, 3), fastload::notifyOk);
    ASSERT_EQ(countEvent(fastload::notifyErrorTable2, 4), fastload::notifyOk);
    EXPECT_EQ(ring.statistic(ring::highestReturnCode), -1) << "not written before the exit event";
    ASSERT_EQ(exitEvent(4), fastload::notifyOk);
    const int64_t expected[ring::statisticCount] = {40, 1, 2, 37, 35, 3, 4, 4};
    for (int s = 0; s < ring::statisticCount; ++s)
        EXPECT_EQ(ring.statistic(static_cast<ring::Statistic>(s)), expected[s]) << s;
    EXPECT_EQ(inmod(fastload::inmodNextRecord), fastload::inmodNoRing)
        << "the exit event closed the ring";
}

TEST_F(Entry, RestartCodesAndUnknownCodesAreErrors) {
    TestRing ring;
    std::string error;
    ASSERT_TRUE(ring.create(4, 7, &error)) << error;
    ASSERT_EQ(notifyInit(ring.notifyText()), fastload::notifyOk);
    EXPECT_EQ(inmod(fastload::inmodClientRestart), fastload::inmodCannotReposition);
    EXPECT_EQ(inmod(fastload::inmodDatabaseRestart), fastload::inmodCannotReposition);
    EXPECT_EQ(inmod(6), fastload::inmodUnknownCode);
    EXPECT_EQ(inmod(-1), fastload::inmodUnknownCode);
    EXPECT_EQ(record->length, 0);
}

TEST_F(Entry, BadSlotsAreErrors) {
    struct Case {
        const char* name;
        uint32_t recordSize;
        uint8_t kind;
        int32_t status;
    };
    for (const Case& c : {Case{"unknown slot kind", 4, 0x41, fastload::inmodBadSlot},
                          Case{"records of 0 bytes", 0, 0x00, fastload::inmodBadSlot},
                          Case{"records larger than the body", fastload::inmodBodySize + 1, 0x00,
                               fastload::inmodRecordTooLarge}}) {
        TestRing ring;
        std::string error;
        ASSERT_TRUE(ring.create(c.recordSize, 7, &error)) << error;
        ASSERT_EQ(notifyInit(ring.notifyText()), fastload::notifyOk) << c.name;
        ASSERT_TRUE(ring.writeSlot(c.kind, std::string(c.recordSize, 'x')));
        EXPECT_EQ(inmod(fastload::inmodFirstCall), c.status) << c.name;
        EXPECT_EQ(record->length, 0) << c.name;
        EXPECT_EQ(exitEvent(12), fastload::notifyOk);
        EXPECT_EQ(ring.statistic(ring::highestReturnCode), 12) << c.name;
    }
}

TEST_F(Entry, TheLargestRecordFillsTheBody) {
    TestRing ring;
    std::string error;
    ASSERT_TRUE(ring.create(fastload::inmodBodySize, 7, &error)) << error;
    ASSERT_EQ(notifyInit(ring.notifyText()), fastload::notifyOk);
    std::string big(fastload::inmodBodySize, 'a');
    big.back() = 'z';
    ASSERT_TRUE(ring.writeRecord(big));
    ASSERT_EQ(inmod(fastload::inmodFirstCall), fastload::inmodOk);
    EXPECT_EQ(body(), big);
}

TEST(EntryNull, NullPointersAreRefused) {
    ASSERT_NE(companion().blkexit, nullptr);
    EXPECT_EQ(companion().blkexit(nullptr), fastload::inmodInternalError);
    EXPECT_EQ(companion().dynamn(nullptr), fastload::notifyInternalError);
}

}  // namespace
