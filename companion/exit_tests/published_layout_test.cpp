// The exit interfaces as Teradata publishes them, written out here byte by
// byte. This program, started again, is FastLoad: it calls the library with
// messages and records built from this table alone, while the test is the
// writer that fills the ring and reads back what the library understood. The
// shared header is held against the same table.
//
// Sources: FastLoad Reference, "Programming Structure" (the INMOD record) and
// "Teradata FastLoad/Notify Exit Routine Interface" (the events, 4-byte counts
// with EXIT, events "with 64" under EXIT64); FastExport Reference, "Teradata
// FastExport/Notify Exit Routine Interface" and its C structure (UInt32
// Event, then the union; the Initialize fields and their sizes); Parallel
// Transporter Reference, "Load Operator Events" (codes 13, 14, 15).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fastload_exits/fastload_exits.h"
#include "platform/tests/support/testkit.h"
#include "transport/shared_ring_layout.h"
#include "transport/tests/support/ring_owner_fixture.h"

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

const PublishedField* field(uint32_t code, const char* name) {
    for (const PublishedField& f : published)
        if (f.code == code && std::strcmp(f.field, name) == 0) return &f;
    return nullptr;
}

// A message as FastLoad would hand it over: every byte the event does not
// fill is a filler, so a field read at a wrong place or width shows.
class Message {
public:
    explicit Message(uint32_t code) : bytes(256, 0xA5) { put(0, 4, code); }
    Message& set(const char* name, uint64_t value) {
        if (const PublishedField* f = field(code(), name)) put(f->offset, f->size, value);
        return *this;
    }
    Message& setText(const char* lengthName, const char* textName, const std::string& text) {
        set(lengthName, text.size());
        if (const PublishedField* f = field(code(), textName))
            std::memcpy(&bytes[f->offset], text.data(), std::min(text.size(), f->size));
        return *this;
    }
    // The library's declaration names the header's type; the bytes are ours.
    int32_t send() { return _dynamn(reinterpret_cast<fastload::NotifyMessage*>(bytes.data())); }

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

// What FastLoad reports, each figure distinct; the 4-byte ones above 2^31 and
// the 8-byte ones above 2^32, so that a signed or a narrow read shows.
struct Figures {
    uint64_t read, skipped, rejected, sent, loaded;
};
constexpr Figures figures4{4000000000u, 1, 2, 3999999997u, 3999999990u};
constexpr Figures figures8{0x123456789ull, 7, 0x1234567ull, 0x123456789ull - 7 - 0x1234567ull,
                           0x123456780ull};
constexpr uint32_t errorTable1Rows = 5;
constexpr uint32_t errorTable2Rows = 2;
constexpr uint32_t fastLoadReturnCode = 4;

uint8_t recordByte(int64_t index, size_t k) { return static_cast<uint8_t>(index * 31 + k * 3); }

// Exit codes of this FastLoad.
enum PeerExit : int {
    badArguments = 30,
    initialiseRefused = 31,
    unknownEventRefused = 32,
    wrongRecord = 33,
    jobEndRefused = 34,
    statisticRefused = 35,
};

// FastLoad's side: Initialize, a few unknown events, every record through
// BLKEXIT in a buffer of exactly the published size, the job end, then the
// statistics in 4-byte events or in the events "with 64", and the exit.
int publishedFastLoad(const std::vector<std::string>& args) {
    if (args.size() != 3) return badArguments;
    const bool wide = args[1] == "8";
    const size_t recordSize = static_cast<size_t>(std::stoul(args[2]));

    Message init(0);
    init.setText("VersionLen", "VersionId", "17.20.00.00")
        .set("UtilityId", 1)
        .setText("UtilityNameLen", "UtilityName", "FASTLOAD")
        .setText("UserNameLen", "UserName", "loader")
        .setText("UserStringLen", "UserString", args[0]);
    if (init.send() != 0) return initialiseRefused;
    for (uint32_t code : {16u, 17u, 18u, 19u, 42u, 99u, 0x80000000u, 0xFFFFFFFFu}) {
        Message unknown(code);
        if (unknown.send() != 0) return unknownEventRefused;
    }

    // A write past the published size is a fault under the address sanitizer.
    std::vector<unsigned char> record(inmodBodyOffset + inmodBodyBytes, 0xA5);
    auto call = [&](int32_t code, int32_t* length) {
        std::memcpy(&record[inmodStatusOffset], &code, 4);
        const int32_t returned = BLKEXIT(reinterpret_cast<fastload::InmodRecord*>(record.data()));
        int32_t status;
        std::memcpy(&status, &record[inmodStatusOffset], 4);
        std::memcpy(length, &record[inmodLengthOffset], 4);
        return status == returned ? status : -1;
    };
    int32_t length = 0;
    for (int64_t index = 0;; ++index) {
        const int32_t status = call(index == 0 ? 0 : 1, &length);
        if (status != 0) return status > 0 && status < 256 ? status : wrongRecord;
        if (length == 0) break;
        if (static_cast<size_t>(length) != recordSize) return wrongRecord;
        for (size_t k = 0; k < recordSize; ++k)
            if (record[inmodBodyOffset + k] != recordByte(index, k)) return wrongRecord;
        if (index == 0) {
            Message checkpoint(wide ? 13 : 3);
            checkpoint.set("RecordNumber", 1);
            if (checkpoint.send() != 0) return statisticRefused;
        }
    }
    if (call(5, &length) != 0) return jobEndRefused;

    const Figures& f = wide ? figures8 : figures4;
    Message phase1End(wide ? 14 : 4), phase2Begin(5), phase2End(wide ? 15 : 6), errors1(7),
        errors2(8), exit(12);
    phase1End.set("RecordsRead", f.read)
        .set("RecordsSkipped", f.skipped)
        .set("RecordsRejected", f.rejected)
        .set("RecordsSent", f.sent);
    phase2End.set("RecordsLoaded", f.loaded);
    errors1.set("Rows", errorTable1Rows);
    errors2.set("Rows", errorTable2Rows);
    exit.set("ReturnCode", fastLoadReturnCode);
    for (Message* m : {&phase1End, &phase2Begin, &phase2End, &errors1, &errors2, &exit})
        if (m->send() != 0) return statisticRefused;
    return 0;
}

const testkit::RegisterChildHelper helpers[] = {{"published-fastload", publishedFastLoad}};

TEST(PublishedLayoutHeader, TheSharedHeaderLaysOutEveryFieldAsPublished) {
    for (const PublishedField& f : published)
        EXPECT_EQ(f.inHeader(), f.offset) << f.event << "." << f.field;
    EXPECT_EQ(sizeof(fastload::NotifyInitialize) + 4, field(0, "UserString")->offset + 80);
    EXPECT_EQ(offsetof(fastload::InmodRecord, status), inmodStatusOffset);
    EXPECT_EQ(offsetof(fastload::InmodRecord, length), inmodLengthOffset);
    EXPECT_EQ(offsetof(fastload::InmodRecord, body), inmodBodyOffset);
    EXPECT_EQ(sizeof(fastload::InmodRecord), inmodBodyOffset + inmodBodyBytes);
}

class PublishedLayoutTest : public testkit::RingOwnerTest,
                            public ::testing::WithParamInterface<const char*> {
protected:
    static constexpr int32_t recordSize = 40;
    static constexpr int64_t records = 5;

    void writeRecords() {
        uint8_t* p = writer.firstSlot();
        for (int64_t index = 0; index <= records; ++index) {
            ASSERT_TRUE(acquireFreeSlot()) << "FastLoad ended before record " << index;
            if (index == records) {
                writer.endInput(p);
                return;
            }
            p[0] = ring::slotKindRecord;
            for (size_t k = 0; k < static_cast<size_t>(recordSize); ++k)
                p[1 + k] = recordByte(index, k);
            p = writer.commit(p);
        }
    }
};

// "4": the EXIT events; "8": the events "with 64".
TEST_P(PublishedLayoutTest, TheLibraryReadsEveryPublishedField) {
    const bool wide = std::string(GetParam()) == "8";
    ASSERT_TRUE(createRing(recordSize));
    ASSERT_TRUE(startPeer({testkit::childArgument("published-fastload"),
                           ring::notifyText(geometry.mappingSize, mappingName()), GetParam(),
                           std::to_string(recordSize)}));
    ASSERT_NO_FATAL_FAILURE(writeRecords());
    ASSERT_EQ(testkit::waitForChild(&peer), 0);

    const Figures& f = wide ? figures8 : figures4;
    const uint64_t expected[ring::statisticCount] = {
        f.read,   f.skipped,       f.rejected,      f.sent,
        f.loaded, errorTable1Rows, errorTable2Rows, fastLoadReturnCode};
    for (int s = 0; s < ring::statisticCount; ++s)
        EXPECT_EQ(ring::readStatistic(base, static_cast<ring::Statistic>(s)),
                  static_cast<int64_t>(expected[s]))
            << "statistic " << s;
}

INSTANTIATE_TEST_SUITE_P(Counts, PublishedLayoutTest, ::testing::Values("4", "8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param[0] == '4' ? "exit" : "exit64");
                         });

}  // namespace
