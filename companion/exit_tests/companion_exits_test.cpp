// BrevantoTeradata.dll called through its two entry points the way FastLoad
// calls them. The test program is the writer: it makes the ring and fills it.
// Started again, it is FastLoad: it calls the library's BLKEXIT and _dynamn,
// which the loader binds by name from the library's export table.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "fastload_exits/fastload_exits.h"
#include "platform/clock.h"
#include "platform/named_event.h"
#include "platform/object_names.h"
#include "platform/shared_mapping.h"
#include "platform/tests/support/testkit.h"
#include "platform/wait_result.h"
#include "transport/shared_ring_layout.h"
#include "transport/tests/support/ring_owner_fixture.h"

namespace {

using platform::OpenMode;

// The statistics the FastLoad side reports, each distinct.
constexpr uint32_t recordsSkipped = 1;
constexpr uint32_t recordsRejected = 2;
constexpr uint32_t errorTable1Rows = 2;
constexpr uint32_t errorTable2Rows = 1;
constexpr uint32_t fastLoadReturnCode = 4;

// Exit codes of the FastLoad side for faults of the library that are no
// status of its own; a failing BLKEXIT's status is the exit code itself.
enum FastLoadExit : int {
    badArguments = 10,
    notifyRefused = 11,
    wrongRecord = 12,
    checkpointRefused = 13,
    jobEndRefused = 14,
    statisticsRefused = 15,
};

uint8_t recordByte(uint64_t index, uint32_t k) { return static_cast<uint8_t>(index * 131 + k * 7); }

fastload::NotifyMessage notifyEvent(fastload::NotifyEvent event) {
    fastload::NotifyMessage message;
    std::memset(&message, 0, sizeof message);
    message.event = event;
    return message;
}

fastload::NotifyMessage initialisation(const std::string& text) {
    fastload::NotifyMessage message = notifyEvent(fastload::notifyInitialize);
    const size_t length = std::min<size_t>(text.size(), fastload::notifyTextCapacity);
    message.data.initialize.userStringLength = static_cast<uint32_t>(length);
    std::memcpy(message.data.initialize.userString, text.data(), length);
    return message;
}

// FastLoad's side of one job: the notify exit's initialisation with the
// ring's text, every record through BLKEXIT (each of the given size) with a
// checkpoint after the first, the job end, then the statistics events and the
// exit event.
int fastLoadJob(const std::vector<std::string>& args) {
    if (args.size() != 2) return badArguments;
    const int32_t recordSize = std::stoi(args[1]);
    fastload::NotifyMessage init = initialisation(args[0]);
    if (_dynamn(&init) != fastload::notifyOk) return notifyRefused;
    // Events that carry no statistics are taken and ignored.
    fastload::NotifyMessage phase1Begin = notifyEvent(fastload::notifyPhase1Begin);
    fastload::NotifyMessage unknown = notifyEvent(static_cast<fastload::NotifyEvent>(99));
    if (_dynamn(&phase1Begin) != fastload::notifyOk || _dynamn(&unknown) != fastload::notifyOk)
        return notifyRefused;

    auto record = std::make_unique<fastload::InmodRecord>();
    int64_t records = 0;
    for (int32_t code = fastload::inmodFirstCall;; code = fastload::inmodNextRecord) {
        record->status = code;
        record->length = -1;
        const int32_t status = BLKEXIT(record.get());
        if (status != fastload::inmodOk) return status;
        if (record->status != status) return wrongRecord;
        if (record->length == 0) break;
        if (record->length != recordSize) return wrongRecord;
        const auto* body = reinterpret_cast<const uint8_t*>(record->body);
        const uint32_t length = static_cast<uint32_t>(record->length);
        for (uint32_t k = 0; k < length; ++k) {
            if (body[k] != recordByte(static_cast<uint64_t>(records), k)) return wrongRecord;
        }
        ++records;
        if (records == 1) {
            record->status = fastload::inmodCheckpoint;
            if (BLKEXIT(record.get()) != fastload::inmodOk || record->length != 0)
                return checkpointRefused;
        }
    }
    record->status = fastload::inmodJobEnd;
    if (BLKEXIT(record.get()) != fastload::inmodOk) return jobEndRefused;

    // FastLoad's counts are unsigned.
    const int64_t sent = std::max<int64_t>(0, records - recordsSkipped - recordsRejected);
    std::vector<fastload::NotifyMessage> events;
    events.push_back(notifyEvent(fastload::notifyPhase1End));
    events.back().data.phase1End = {static_cast<uint32_t>(records), recordsSkipped, recordsRejected,
                                    static_cast<uint32_t>(sent)};
    events.push_back(notifyEvent(fastload::notifyPhase2Begin));
    events.push_back(notifyEvent(fastload::notifyPhase2End));
    events.back().data.phase2End.count = static_cast<uint32_t>(sent);
    events.push_back(notifyEvent(fastload::notifyErrorTable1));
    events.back().data.errorTable1.count = errorTable1Rows;
    events.push_back(notifyEvent(fastload::notifyErrorTable2));
    events.back().data.errorTable2.count = errorTable2Rows;
    events.push_back(notifyEvent(fastload::notifyExit));
    events.back().data.exit.code = fastLoadReturnCode;
    for (auto& event : events) {
        if (_dynamn(&event) != fastload::notifyOk) return statisticsRefused;
    }
    return 0;
}

// Where a FastLoad that is not our child leaves the status of its BLKEXIT
// call: the status at offset 0, then a flag that says it is there.
constexpr uint32_t reportSize = 4096;
constexpr int watchdogExit = 16;

// FastLoad whose host ends during the job: once its notify exit is
// initialised it says so, then asks for a record that never comes. It ends
// by itself after a minute, should the library never give up.
int orphanedFastLoad(const std::vector<std::string>& args) {
    if (args.size() != 3) return badArguments;
    platform::SharedMapping report;
    platform::NamedEvent initialised;
    if (!report.open(args[1], reportSize, OpenMode::openExisting, nullptr) ||
        !initialised.open(args[2], OpenMode::openExisting, nullptr))
        return badArguments;
    auto* view = static_cast<int32_t*>(report.mapView(nullptr));
    if (view == nullptr) return badArguments;
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(60));
        std::_Exit(watchdogExit);
    }).detach();

    fastload::NotifyMessage init = initialisation(args[0]);
    int32_t status = _dynamn(&init);
    if (status == fastload::notifyOk) {
        initialised.set();
        auto record = std::make_unique<fastload::InmodRecord>();
        record->status = fastload::inmodFirstCall;
        status = BLKEXIT(record.get());
    }
    __atomic_store_n(view, status, __ATOMIC_SEQ_CST);
    __atomic_store_n(view + 1, 1, __ATOMIC_SEQ_CST);
    initialised.set();
    return 0;
}

// The host of that FastLoad: starts it and ends once it is initialised.
int hostThatEnds(const std::vector<std::string>& args) {
    platform::NamedEvent initialised;
    if (args.size() != 3 || !initialised.open(args[2], OpenMode::openExisting, nullptr))
        return badArguments;
    testkit::Child fastLoad;
    std::vector<std::string> childArgs = {testkit::childArgument("orphaned-fastload")};
    childArgs.insert(childArgs.end(), args.begin(), args.end());
    if (!testkit::startSelf(childArgs, false, &fastLoad, nullptr)) return badArguments;
    return initialised.wait(60000) == platform::WaitResult::signalled ? 0 : watchdogExit;
}

const testkit::RegisterChildHelper helpers[] = {
    {"fastload-job", fastLoadJob},
    {"orphaned-fastload", orphanedFastLoad},
    {"host-that-ends", hostThatEnds},
};

int32_t sharedValue(const int32_t& field) { return __atomic_load_n(&field, __ATOMIC_SEQ_CST); }

// The writer's side: the ring as the writer makes it, FastLoad started on it.
class CompanionExitsTest : public testkit::RingOwnerTest {
protected:
    void startFastLoad() {
        ASSERT_TRUE(startPeer({testkit::childArgument("fastload-job"),
                               ring::notifyText(geometry.mappingSize, mappingName()),
                               std::to_string(geometry.slotSize - ring::slotOverhead)}));
    }

    // Writes the records, then the end marker, in ring order; the number of
    // records the ring took before FastLoad stopped taking them.
    int64_t writeRecords(int64_t records) {
        const uint32_t recordSize = geometry.slotSize - ring::slotOverhead;
        uint8_t* p = writer.firstSlot();
        int64_t written = 0;
        for (; written <= records; ++written) {
            if (!acquireFreeSlot()) break;
            if (written == records) {
                writer.endInput(p);
            } else {
                p[0] = ring::slotKindRecord;
                for (uint32_t b = 0; b < recordSize; ++b)
                    p[1 + b] = recordByte(static_cast<uint64_t>(written), b);
                p = writer.commit(p);
            }
        }
        return std::min(written, records);
    }
};

struct JobCase {
    const char* name;
    int32_t recordSize;
    int64_t records;  // -1: twice round the ring and three more
};

void PrintTo(const JobCase& c, std::ostream* os) { *os << c.name; }

class CompanionJobTest : public CompanionExitsTest,
                         public ::testing::WithParamInterface<JobCase> {};

TEST_P(CompanionJobTest, RecordsArriveInOrderAndStatisticsComeBack) {
    const JobCase& c = GetParam();
    ASSERT_TRUE(createRing(c.recordSize));
    ASSERT_NO_FATAL_FAILURE(startFastLoad());
    const int64_t records = c.records >= 0 ? c.records : 2 * int64_t{geometry.slotCount} + 3;
    EXPECT_EQ(writeRecords(records), records);
    ASSERT_EQ(testkit::waitForChild(&peer), 0);

    // FastLoad's counts are unsigned.
    const int64_t sent = std::max<int64_t>(0, records - recordsSkipped - recordsRejected);
    const int64_t expected[ring::statisticCount] = {
        records, recordsSkipped,  recordsRejected, sent,
        sent,    errorTable1Rows, errorTable2Rows, fastLoadReturnCode};
    for (int s = 0; s < ring::statisticCount; ++s)
        EXPECT_EQ(ring::readStatistic(base, static_cast<ring::Statistic>(s)), expected[s]) << s;
    // Every record slot was given back; the end marker's was not. The writer
    // takes free slots in batches, so some of them are in its hand.
    const CounterBlock* free = counterBlockAt(ring::freeCounterOffset);
    const CounterBlock* filled = counterBlockAt(ring::filledCounterOffset);
    EXPECT_EQ(sharedValue(free->available) + writer.freeSlotsInHand(), geometry.initialFree - 1);
    EXPECT_EQ(sharedValue(filled->available), 0);
    for (const CounterBlock* block : {free, filled}) {
        EXPECT_EQ(sharedValue(block->waiters), 0);
        EXPECT_EQ(sharedValue(block->lockCount), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, CompanionJobTest,
    ::testing::Values(JobCase{"no_record", 10, 0}, JobCase{"one_byte_records", 1, 1000},
                      JobCase{"round_the_ring", 30000, -1},
                      JobCase{"records_as_large_as_the_body", fastload::inmodBodySize, -1}),
    [](const ::testing::TestParamInfo<JobCase>& info) { return std::string(info.param.name); });

TEST_F(CompanionExitsTest, RecordsLargerThanTheBodyEndTheJob) {
    ASSERT_TRUE(createRing(fastload::inmodBodySize + 1));
    ASSERT_NO_FATAL_FAILURE(startFastLoad());
    writeRecords(1);
    EXPECT_EQ(testkit::waitForChild(&peer), fastload::inmodRecordTooLarge);
    EXPECT_EQ(ring::readStatistic(base, ring::recordsRead), -1);
}

TEST_F(CompanionExitsTest, AWaitForARecordEndsWhenTheHostIsGone) {
    ASSERT_TRUE(createRing(100));
    const std::string reportName = mappingName() + "_report";
    const std::string initialisedName = counterBase('R') + "_Event";
    platform::SharedMapping report;
    platform::NamedEvent initialised;
    ASSERT_TRUE(report.open(reportName, reportSize, OpenMode::createNew, nullptr));
    ASSERT_TRUE(initialised.open(initialisedName, OpenMode::createNew, nullptr));
    const auto* view = static_cast<const int32_t*>(report.mapView(nullptr));
    ASSERT_NE(view, nullptr);

    testkit::Child host;
    ASSERT_TRUE(testkit::startSelf(
        {testkit::childArgument("host-that-ends"),
         ring::notifyText(geometry.mappingSize, mappingName()), reportName, initialisedName},
        false, &host, nullptr));
    EXPECT_EQ(testkit::waitForChild(&host), 0);
    // The orphan reports within a few of the library's wait slices; the
    // bound only keeps a broken library from holding the suite.
    const uint64_t start = platform::monotonicMillis();
    while (__atomic_load_n(view + 1, __ATOMIC_SEQ_CST) == 0 &&
           platform::monotonicMillis() - start < 90000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(__atomic_load_n(view + 1, __ATOMIC_SEQ_CST), 1);
    EXPECT_EQ(__atomic_load_n(view, __ATOMIC_SEQ_CST), fastload::inmodHostGone);
    initialised.removeName();
    report.removeName();
}

// Without a ring, in this process: nothing is read, nothing is written, and
// every call says why with a status of its own.
TEST(CompanionWithoutRingTest, EveryCallIsRefused) {
    auto record = std::make_unique<fastload::InmodRecord>();
    const struct {
        int32_t code;
        int32_t status;
    } inmodCases[] = {
        {fastload::inmodFirstCall, fastload::inmodNoRing},
        {fastload::inmodNextRecord, fastload::inmodNoRing},
        {fastload::inmodCheckpoint, fastload::inmodNoRing},
        {fastload::inmodClientRestart, fastload::inmodCannotReposition},
        {fastload::inmodDatabaseRestart, fastload::inmodCannotReposition},
        {6, fastload::inmodUnknownCode},
        {-1, fastload::inmodUnknownCode},
    };
    for (const auto& c : inmodCases) {
        record->status = c.code;
        record->length = 17;
        EXPECT_EQ(BLKEXIT(record.get()), c.status) << c.code;
        EXPECT_EQ(record->status, c.status) << c.code;
        EXPECT_EQ(record->length, 0) << c.code;
    }
    EXPECT_EQ(BLKEXIT(nullptr), fastload::inmodInternalError);

    for (const char* text : {"", "garbage", "1048824", "1048824 BrevantoTeradata_no_such_ring",
                             "100 BrevantoTeradata_too_small_for_a_header"}) {
        fastload::NotifyMessage init = initialisation(text);
        EXPECT_EQ(_dynamn(&init), fastload::notifyInitFailed) << text;
    }
    for (const auto event :
         {fastload::notifyPhase1End, fastload::notifyPhase2End, fastload::notifyErrorTable1,
          fastload::notifyErrorTable2, fastload::notifyExit}) {
        fastload::NotifyMessage message = notifyEvent(event);
        EXPECT_EQ(_dynamn(&message), fastload::notifyNoRing) << event;
    }
    for (const auto event :
         {fastload::notifyFileOpen, fastload::notifyCheckpoint, fastload::notifyDatabaseRestart,
          fastload::notifyCliError, fastload::notifyDatabaseError}) {
        fastload::NotifyMessage message = notifyEvent(event);
        EXPECT_EQ(_dynamn(&message), fastload::notifyOk) << event;
    }
    EXPECT_EQ(_dynamn(nullptr), fastload::notifyInternalError);
}

}  // namespace
