// The exit interfaces as Teradata publishes them, written out here byte by
// byte: the companion library is called with messages built from this table
// alone, and the shared header is held against the same table.
//
// Sources: FastLoad Reference, "Programming Structure" (INMOD record) and
// "Teradata FastLoad/Notify Exit Routine Interface" (events, 4-byte counts
// with EXIT, events "with 64"); FastExport Reference, "Teradata
// FastExport/Notify Exit Routine Interface" (the C structure: UInt32 Event,
// then the union; the Initialize fields and their sizes); Parallel Transporter
// Reference, "Load Operator Events" (codes 13, 14, 15 of the 64 events).
#include <gtest/gtest.h>

#include <QLibrary>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "companion/fastload_exits.h"
#include "companion/tests/test_ring.h"

using companiontest::TestRing;

namespace {

// One field of one event: its offset from the start of the message that
// _dynamn receives, and its size.
struct PublishedField {
    const char* event;
    uint32_t code;
    const char* field;
    size_t offset;
    size_t size;
    // Where the shared header puts it, for the test of the header only.
    size_t (*inHeader)();
};

template <typename Member>
size_t at(const fastload::NotifyMessage& m, const Member& member) {
    return static_cast<size_t>(reinterpret_cast<const char*>(&member) -
                               reinterpret_cast<const char*>(&m));
}

const fastload::NotifyMessage probe{};

const PublishedField published[] = {
    {"any", 0, "Event", 0, 4, [] { return at(probe, probe.event); }},
    {"Initialize", 0, "VersionLen", 4, 4,
     [] { return at(probe, probe.data.initialize.versionLength); }},
    {"Initialize", 0, "VersionId", 8, 32,
     [] { return at(probe, probe.data.initialize.versionId); }},
    {"Initialize", 0, "UtilityId", 40, 4,
     [] { return at(probe, probe.data.initialize.utilityId); }},
    {"Initialize", 0, "UtilityNameLen", 44, 4,
     [] { return at(probe, probe.data.initialize.utilityNameLength); }},
    {"Initialize", 0, "UtilityName", 48, 32,
     [] { return at(probe, probe.data.initialize.utilityName); }},
    {"Initialize", 0, "UserNameLen", 80, 4,
     [] { return at(probe, probe.data.initialize.userNameLength); }},
    {"Initialize", 0, "UserName", 84, 64, [] { return at(probe, probe.data.initialize.userName); }},
    {"Initialize", 0, "UserStringLen", 148, 4,
     [] { return at(probe, probe.data.initialize.userStringLength); }},
    {"Initialize", 0, "UserString", 152, 80,
     [] { return at(probe, probe.data.initialize.userString); }},
    {"Checkpoint", 3, "RecordNumber", 4, 4, [] { return at(probe, probe.data.checkpoint.count); }},
    {"Phase1End", 4, "RecordsRead", 4, 4,
     [] { return at(probe, probe.data.phase1End.recordsRead); }},
    {"Phase1End", 4, "RecordsSkipped", 8, 4,
     [] { return at(probe, probe.data.phase1End.recordsSkipped); }},
    {"Phase1End", 4, "RecordsRejected", 12, 4,
     [] { return at(probe, probe.data.phase1End.recordsRejected); }},
    {"Phase1End", 4, "RecordsSent", 16, 4,
     [] { return at(probe, probe.data.phase1End.recordsSent); }},
    {"Phase2End", 6, "RecordsLoaded", 4, 4, [] { return at(probe, probe.data.phase2End.count); }},
    {"ErrorTable1", 7, "Rows", 4, 4, [] { return at(probe, probe.data.errorTable1.count); }},
    {"ErrorTable2", 8, "Rows", 4, 4, [] { return at(probe, probe.data.errorTable2.count); }},
    {"CLIError", 10, "ErrorCode", 4, 4, [] { return at(probe, probe.data.cliError.code); }},
    {"DBSError", 11, "ErrorCode", 4, 4, [] { return at(probe, probe.data.databaseError.code); }},
    {"Exit", 12, "ReturnCode", 4, 4, [] { return at(probe, probe.data.exit.code); }},
    {"Checkpoint64", 13, "RecordNumber", 4, 8,
     [] { return at(probe, probe.data.checkpoint64.count); }},
    {"Phase1End64", 14, "RecordsRead", 4, 8,
     [] { return at(probe, probe.data.phase1End64.recordsRead); }},
    {"Phase1End64", 14, "RecordsSkipped", 12, 8,
     [] { return at(probe, probe.data.phase1End64.recordsSkipped); }},
    {"Phase1End64", 14, "RecordsRejected", 20, 8,
     [] { return at(probe, probe.data.phase1End64.recordsRejected); }},
    {"Phase1End64", 14, "RecordsSent", 28, 8,
     [] { return at(probe, probe.data.phase1End64.recordsSent); }},
    {"Phase2End64", 15, "RecordsLoaded", 4, 8,
     [] { return at(probe, probe.data.phase2End64.count); }},
};

// The INMOD record: int Status; int RecordLength; char buffer[32004].
constexpr size_t inmodStatusOffset = 0;
constexpr size_t inmodLengthOffset = 4;
constexpr size_t inmodBodyOffset = 8;
constexpr size_t inmodBodyBytes = 32004;

const PublishedField& field(uint32_t code, const char* name) {
    for (const PublishedField& f : published)
        if (f.code == code && std::strcmp(f.field, name) == 0) return f;
    ADD_FAILURE() << "no field " << name << " of event " << code;
    return published[0];
}

// A message as FastLoad would hand it over: every byte not written by the
// event is a filler, so a field read at a wrong place or width shows.
class Message {
public:
    explicit Message(uint32_t code) : bytes(256, 0xA5) { put(0, 4, code); }
    Message& set(const char* name, uint64_t value) {
        const PublishedField& f = field(code(), name);
        put(f.offset, f.size, value);
        return *this;
    }
    Message& setText(const char* lengthName, const char* textName, const std::string& text) {
        set(lengthName, text.size());
        const PublishedField& f = field(code(), textName);
        std::memcpy(&bytes[f.offset], text.data(), std::min(text.size(), f.size));
        return *this;
    }
    void* data() { return bytes.data(); }

private:
    uint32_t code() const {
        uint32_t c;
        std::memcpy(&c, bytes.data(), 4);
        return c;
    }
    void put(size_t offset, size_t size, uint64_t value) {
        // Native byte order: FastLoad and its exits share one process.
        if (size == 4) {
            const uint32_t v = static_cast<uint32_t>(value);
            std::memcpy(&bytes[offset], &v, 4);
        } else {
            std::memcpy(&bytes[offset], &value, 8);
        }
    }
    std::vector<unsigned char> bytes;
};

using Entry = int32_t (*)(void*);

struct Library {
    Entry blkexit = nullptr;
    Entry dynamn = nullptr;
};

const Library& library() {
    static Library c = [] {
        Library loaded;
        QLibrary lib(QStringLiteral(COMPANION_PATH));
        if (lib.load()) {
            loaded.blkexit = reinterpret_cast<Entry>(lib.resolve("BLKEXIT"));
            loaded.dynamn = reinterpret_cast<Entry>(lib.resolve("_dynamn"));
        }
        return loaded;
    }();
    return c;
}

class PublishedLayout : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(library().dynamn, nullptr) << COMPANION_PATH;
        ASSERT_NE(library().blkexit, nullptr);
        std::string error;
        ASSERT_TRUE(ring.create(40, 8, &error)) << error;
        Message init(0);
        init.setText("VersionLen", "VersionId", "17.20.00.00")
            .set("UtilityId", 1)
            .setText("UtilityNameLen", "UtilityName", "FASTLOAD")
            .setText("UserNameLen", "UserName", "loader")
            .setText("UserStringLen", "UserString", ring.notifyText());
        ASSERT_EQ(library().dynamn(init.data()), 0) << "the Initialize event is taken";
    }
    void TearDown() override {
        Message exit(12);
        exit.set("ReturnCode", 0);
        library().dynamn(exit.data());
    }
    int32_t send(Message& m) { return library().dynamn(m.data()); }
    TestRing ring;
};

TEST(PublishedLayoutHeader, TheSharedHeaderLaysOutEveryFieldAsPublished) {
    for (const PublishedField& f : published)
        EXPECT_EQ(f.inHeader(), f.offset) << f.event << "." << f.field;
    EXPECT_EQ(sizeof(fastload::NotifyInitialize) + 4, field(0, "UserString").offset + 80);
    EXPECT_EQ(offsetof(fastload::InmodRecord, status), inmodStatusOffset);
    EXPECT_EQ(offsetof(fastload::InmodRecord, length), inmodLengthOffset);
    EXPECT_EQ(offsetof(fastload::InmodRecord, body), inmodBodyOffset);
    EXPECT_EQ(sizeof(fastload::InmodRecord), inmodBodyOffset + inmodBodyBytes);
}

TEST_F(PublishedLayout, CountsOfTheExitEventsAreFourBytes) {
    Message phase1End(4);
    phase1End.set("RecordsRead", 4000000000u)
        .set("RecordsSkipped", 1)
        .set("RecordsRejected", 2)
        .set("RecordsSent", 3999999997u);
    Message phase2End(6), errors1(7), errors2(8), exit(12);
    phase2End.set("RecordsLoaded", 3999999990u);
    errors1.set("Rows", 5);
    errors2.set("Rows", 2);
    exit.set("ReturnCode", 4);
    for (Message* m : {&phase1End, &phase2End, &errors1, &errors2}) ASSERT_EQ(send(*m), 0);
    EXPECT_EQ(ring.statistic(ring::recordsRead), 4000000000);
    EXPECT_EQ(ring.statistic(ring::recordsSkipped), 1);
    EXPECT_EQ(ring.statistic(ring::recordsRejected), 2);
    EXPECT_EQ(ring.statistic(ring::recordsSent), 3999999997);
    EXPECT_EQ(ring.statistic(ring::recordsLoaded), 3999999990);
    EXPECT_EQ(ring.statistic(ring::errorTable1Rows), 5);
    EXPECT_EQ(ring.statistic(ring::errorTable2Rows), 2);
    ASSERT_EQ(send(exit), 0);
    EXPECT_EQ(ring.statistic(ring::highestReturnCode), 4);
}

TEST_F(PublishedLayout, CountsOfTheEventsWith64AreEightBytes) {
    const uint64_t big = 0x123456789ull;
    Message phase1End(14);
    phase1End.set("RecordsRead", big)
        .set("RecordsSkipped", 7)
        .set("RecordsRejected", big >> 8)
        .set("RecordsSent", big - 7 - (big >> 8));
    Message phase2End(15), checkpoint(13);
    phase2End.set("RecordsLoaded", big - 9);
    checkpoint.set("RecordNumber", big);
    for (Message* m : {&checkpoint, &phase1End, &phase2End}) ASSERT_EQ(send(*m), 0);
    EXPECT_EQ(ring.statistic(ring::recordsRead), static_cast<int64_t>(big));
    EXPECT_EQ(ring.statistic(ring::recordsSkipped), 7);
    EXPECT_EQ(ring.statistic(ring::recordsRejected), static_cast<int64_t>(big >> 8));
    EXPECT_EQ(ring.statistic(ring::recordsSent), static_cast<int64_t>(big - 7 - (big >> 8)));
    EXPECT_EQ(ring.statistic(ring::recordsLoaded), static_cast<int64_t>(big - 9));
}

TEST_F(PublishedLayout, EventsOfUnknownCodesAreIgnored) {
    for (uint32_t code : {16u, 17u, 18u, 19u, 42u, 99u, 0x80000000u, 0xFFFFFFFFu}) {
        Message m(code);
        EXPECT_EQ(send(m), 0) << code;
    }
    for (int s = 0; s < ring::statisticCount; ++s)
        EXPECT_EQ(ring.statistic(static_cast<ring::Statistic>(s)), -1) << s << " untouched";
}

TEST_F(PublishedLayout, TheInputModuleFillsThePublishedRecord) {
    ASSERT_TRUE(ring.writeRecord(std::string(40, 'r')));
    ASSERT_TRUE(ring.writeEnd());
    // Exactly the published size: a write past the body is a fault under the
    // address sanitizer.
    std::vector<unsigned char> record(inmodBodyOffset + inmodBodyBytes, 0xA5);
    auto call = [&](int32_t code) {
        std::memcpy(&record[inmodStatusOffset], &code, 4);
        const int32_t returned = library().blkexit(record.data());
        int32_t status, length;
        std::memcpy(&status, &record[inmodStatusOffset], 4);
        std::memcpy(&length, &record[inmodLengthOffset], 4);
        EXPECT_EQ(status, returned);
        return std::make_pair(status, length);
    };
    EXPECT_EQ(call(0), std::make_pair(0, 40));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record[inmodBodyOffset]), 40),
              std::string(40, 'r'));
    EXPECT_EQ(call(1), std::make_pair(0, 0)) << "the end of input";
    EXPECT_EQ(call(5).first, 0);
}

}  // namespace
