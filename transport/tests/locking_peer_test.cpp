// Our halves of the ring against a peer of another build that follows the
// ring's protocol to the letter, locks included: the counter's lock
// (`lockCount` with the "_Mut" semaphore) taken around every change, and an
// acquire that looks at `available` and counts itself in `waiters` inside
// that lock. That peer is written here from the protocol alone, with every
// offset and step spelled out, and takes nothing from transport/: a peer
// built from our own header would agree with us whatever we did.
//
// The hand-overs race: the writer may own only a slot or a batch of slots
// that the reader has not given back, so both sides keep waiting for each
// other, and the peer now and then stops inside its lock for some
// microseconds, right where a release that does not see it would be lost. A
// wait slice that ends while units are there is a lost wake-up; both halves
// count theirs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/named_event.h"
#include "platform/named_semaphore.h"
#include "platform/object_names.h"
#include "platform/process_handle.h"
#include "platform/shared_mapping.h"
#include "platform/tests/support/testkit.h"
#include "platform/wait_result.h"
#include "transport/ring_reader.h"
#include "transport/tests/support/ring_owner_fixture.h"

namespace {

// ---- The protocol, spelled out ---------------------------------------------

// The mapping: a 224-byte header, then N slots of S bytes.
constexpr uint32_t headerBytes = 224;
constexpr uint32_t freeBlockAt = 0;     // free-slot counter's 12 bytes
constexpr uint32_t filledBlockAt = 76;  // filled-slot counter's 12 bytes
constexpr uint32_t slotCountAt = 152;   // int32 N
constexpr uint32_t slotSizeAt = 156;    // int32 S
constexpr uint32_t statisticsAt = 160;  // eight int64, 0xFF at creation
// Inside a counter's block: three int32 in this order.
constexpr uint32_t lockCountAt = 0;
constexpr uint32_t availableAt = 4;
constexpr uint32_t waitersAt = 8;
// A slot: kind byte, record of S - 5 bytes, 4 reserved bytes.
constexpr uint8_t kindRecord = 0x00;
constexpr uint8_t kindEnd = 0x63;
// Kernel objects of a counter with base name B: the auto-reset event
// "B_Event" and the semaphore "B_Mut" (initial 0, maximum 10); B is
// "Global\\S_" (free) or "Global\\D_" (filled) followed by the mapping's name.
std::string freeBase(const std::string& mapping) { return "Global\\S_" + mapping; }
std::string filledBase(const std::string& mapping) { return "Global\\D_" + mapping; }
// Records of 8 bytes: S = 13, N = 1048576 / 13 + 1, M = N S + 224; the writer
// starts with N - 5 free units.
constexpr int32_t slotBytes = 13;
constexpr int32_t slotTotal = 80660;
constexpr uint32_t mappingBytes = 1048804;

// The peer leaves its own counts where our halves never write in these
// tests: the last two statistics.
constexpr uint32_t peerLostAt = statisticsAt + 6 * 8;
constexpr uint32_t peerHandedAt = statisticsAt + 7 * 8;

int32_t* intAt(uint8_t* base, uint32_t offset) { return reinterpret_cast<int32_t*>(base + offset); }
// "Atomically": a locked instruction, as the Windows Interlocked calls are.
int32_t addAtomically(int32_t* p, int32_t d) { return __atomic_add_fetch(p, d, __ATOMIC_SEQ_CST); }
int32_t look(const int32_t* p) { return __atomic_load_n(p, __ATOMIC_SEQ_CST); }
void put(int32_t* p, int32_t v) { __atomic_store_n(p, v, __ATOMIC_SEQ_CST); }
void putInt64(uint8_t* p, int64_t v) { std::memcpy(p, &v, 8); }
int64_t int64At(const uint8_t* p) {
    int64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Where the peer may stop (or die) inside its lock.
enum class Inside { nowhere, acquire, release };

// Now and then a stop of some microseconds inside the lock; once, if asked,
// the process ends there as a kill would.
struct Stops {
    Inside dieIn = Inside::nowhere;
    uint64_t dieAfter = 0;  // operations of that kind before the one it dies in
    uint64_t calls[3] = {};
    uint64_t seed = 88172645463325252ull;

    void inside(Inside where) {
        const uint64_t k = calls[static_cast<int>(where)]++;
        if (where == dieIn && k == dieAfter) std::_Exit(diedInsideLock);
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        if (seed % 8 != 0) return;
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(seed % 40);
        while (std::chrono::steady_clock::now() < until) {
        }
    }
    static constexpr int diedInsideLock = 77;
};

// The counter with its lock, step by step as the protocol gives it.
class LockingCounter {
public:
    bool open(uint8_t* block, const std::string& base, std::string* error) {
        lockCount = intAt(block, lockCountAt);
        available = intAt(block, availableAt);
        waiters = intAt(block, waitersAt);
        return event.open(base + "_Event", platform::OpenMode::openExisting, error) &&
               lockWaits.open(base + "_Mut", platform::OpenMode::openExisting, 0, 10, error);
    }
    // Lock: add 1 to lockCount; if the new value is greater than 1, wait on
    // the semaphore without a time limit. Unlock: subtract 1; if the new
    // value is greater than 0, release the semaphore by 1.
    void lock() {
        if (addAtomically(lockCount, 1) > 1) lockWaits.wait(platform::infiniteWait);
    }
    void unlock() {
        if (addAtomically(lockCount, -1) > 0) lockWaits.release();
    }
    void release(int32_t n) {
        if (n == 0) return;
        lock();
        addAtomically(available, n);
        stops->inside(Inside::release);
        const int32_t seen = look(waiters);
        unlock();
        if (seen != 0) event.set();
    }
    // True when the wait timed out (nothing taken).
    bool acquire(int32_t n, uint32_t timeoutMs) {
        lock();
        const bool tooFew = look(available) < n;
        stops->inside(Inside::acquire);
        if (tooFew) {
            put(waiters, look(waiters) + 1);  // under the lock: a plain count
            unlock();
            for (;;) {
                if (event.wait(timeoutMs) != platform::WaitResult::signalled) {
                    addAtomically(waiters, -1);
                    return true;
                }
                if (look(available) >= n) break;
            }
            lock();
            put(waiters, look(waiters) - 1);
        }
        addAtomically(available, -n);
        unlock();
        return false;
    }
    int32_t availableNow() const { return look(available); }

    Stops* stops = nullptr;

private:
    int32_t* lockCount = nullptr;
    int32_t* available = nullptr;
    int32_t* waiters = nullptr;
    platform::NamedEvent event;
    platform::NamedSemaphore lockWaits;
};

// The peer waits in slices of this length; one that ends while units are
// there is a lost wake-up. So many slices without any unit is a hang. Our
// halves wait in slices of another length, so that a slice of one side never
// ends just when the other's does.
constexpr uint32_t sliceMs = 100;
constexpr uint32_t ourSliceMs = 170;
constexpr int slicesToHang = 50;

enum PeerExit { handedAll = 0, cannotOpen = 40, hung = 41, outOfOrder = 42, noEnd = 43 };

// One unit of the peer's counter, waiting in slices.
bool takeOne(LockingCounter& counter, int64_t* lost) {
    for (int slice = 0; slice < slicesToHang; ++slice) {
        if (!counter.acquire(1, sliceMs)) return true;
        if (counter.availableNow() >= 1) ++*lost;
    }
    return false;
}

struct PeerArgs {
    std::string mapping;
    uint64_t records = 0;
    Stops stops;
    int32_t window = 1;  // the writer: free units it keeps (the reader: unused)
};

// args: mapping name, records, where to die ("none", "acquire", "release"),
// operations before the one it dies in, and (the writer) its window.
bool parsePeerArgs(const std::vector<std::string>& args, PeerArgs* out) {
    if (args.size() != 5) return false;
    out->mapping = args[0];
    out->records = std::stoull(args[1]);
    out->stops.dieIn = args[2] == "acquire"   ? Inside::acquire
                       : args[2] == "release" ? Inside::release
                                              : Inside::nowhere;
    out->stops.dieAfter = std::stoull(args[3]);
    out->window = std::stoi(args[4]);
    return out->window >= 1 && out->window <= slotTotal - 5;
}

// The reader as the protocol has it: take a unit of the filled-slot
// counter, read the slot in ring order, give it back on the free-slot counter.
int lockingReader(const std::vector<std::string>& args) {
    PeerArgs a;
    if (!parsePeerArgs(args, &a)) return cannotOpen;
    platform::SharedMapping mapping;
    if (!mapping.open(a.mapping, mappingBytes, platform::OpenMode::openExisting, nullptr))
        return cannotOpen;
    auto* base = static_cast<uint8_t*>(mapping.mapView(nullptr));
    if (base == nullptr) return cannotOpen;
    LockingCounter freeSlots, filledSlots;
    if (!freeSlots.open(base + freeBlockAt, freeBase(a.mapping), nullptr) ||
        !filledSlots.open(base + filledBlockAt, filledBase(a.mapping), nullptr))
        return cannotOpen;
    freeSlots.stops = filledSlots.stops = &a.stops;
    const auto slots = static_cast<uint32_t>(look(intAt(base, slotCountAt)));
    const auto size = static_cast<uint32_t>(look(intAt(base, slotSizeAt)));

    int64_t lost = 0;
    uint64_t read = 0;
    for (uint32_t k = 0;; k = k + 1 == slots ? 0 : k + 1) {
        if (!takeOne(filledSlots, &lost)) return hung;
        const uint8_t* slot = base + headerBytes + uint64_t{k} * size;
        if (slot[0] == kindEnd) break;
        uint64_t index;
        std::memcpy(&index, slot + 1, 8);
        if (slot[0] != kindRecord || index != read) return outOfOrder;
        ++read;
        freeSlots.release(1);
    }
    putInt64(base + peerLostAt, lost);
    putInt64(base + peerHandedAt, static_cast<int64_t>(read));
    return read == a.records ? handedAll : noEnd;
}

// The writer as the protocol has it, on a ring made by the test: take a
// unit of the free-slot counter, fill the slot in ring order, hand it over on
// the filled-slot counter; then the end marker. Its first act takes all but
// `window` free units, so that it may own only that many slots at a time.
int lockingWriter(const std::vector<std::string>& args) {
    PeerArgs a;
    if (!parsePeerArgs(args, &a)) return cannotOpen;
    platform::SharedMapping mapping;
    if (!mapping.open(a.mapping, mappingBytes, platform::OpenMode::openExisting, nullptr))
        return cannotOpen;
    auto* base = static_cast<uint8_t*>(mapping.mapView(nullptr));
    if (base == nullptr) return cannotOpen;
    LockingCounter freeSlots, filledSlots;
    if (!freeSlots.open(base + freeBlockAt, freeBase(a.mapping), nullptr) ||
        !filledSlots.open(base + filledBlockAt, filledBase(a.mapping), nullptr))
        return cannotOpen;
    Stops noStops;
    freeSlots.stops = filledSlots.stops = &noStops;
    if (freeSlots.acquire(slotTotal - 5 - a.window, 0)) return cannotOpen;
    freeSlots.stops = filledSlots.stops = &a.stops;

    int64_t lost = 0;
    uint32_t k = 0;
    for (uint64_t i = 0; i < a.records; ++i) {
        if (!takeOne(freeSlots, &lost)) return hung;
        uint8_t* slot = base + headerBytes + uint64_t{k} * slotBytes;
        slot[0] = kindRecord;
        std::memcpy(slot + 1, &i, 8);
        filledSlots.release(1);
        k = k + 1 == static_cast<uint32_t>(slotTotal) ? 0 : k + 1;
    }
    if (!takeOne(freeSlots, &lost)) return hung;
    base[headerBytes + uint64_t{k} * slotBytes] = kindEnd;
    putInt64(base + peerLostAt, lost);
    putInt64(base + peerHandedAt, static_cast<int64_t>(a.records));
    filledSlots.release(1);
    return handedAll;
}

const testkit::RegisterChildHelper readerHelper{"locking-reader", lockingReader};
const testkit::RegisterChildHelper writerHelper{"locking-writer", lockingWriter};

constexpr uint64_t handOvers = 100000;
// Operations of the peer before the one it dies in, inside its lock.
constexpr uint64_t dieAfterOperations = 1000;
// Free units the writer keeps: each record then waits for the reader. Our
// reader gives slots back in batches, at the latest before it waits.
constexpr int32_t ourWriterWindow = 1;
constexpr int32_t lockingWriterWindow = 64;

struct PeerCase {
    const char* name;
    const char* dieIn;  // "none", "acquire" or "release"
};

void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.name; }

const PeerCase peerCases[] = {
    {"HandsOverEveryRecord", "none"},
    {"DiesInsideItsLockWhileAcquiring", "acquire"},
    {"DiesInsideItsLockWhileReleasing", "release"},
};

// ---- Our writer, the locking reader -----------------------------------------

class OurWriterWithLockingReader : public testkit::RingOwnerTest,
                                   public ::testing::WithParamInterface<PeerCase> {};

TEST_P(OurWriterWithLockingReader, LosesNoWakeUpAndNeverWaitsOnADeadPeer) {
    const PeerCase& c = GetParam();
    const bool dies = std::strcmp(c.dieIn, "none") != 0;
    ASSERT_TRUE(createRing(8));
    ASSERT_EQ(geometry.slotCount, static_cast<uint32_t>(slotTotal));
    ASSERT_EQ(geometry.mappingSize, mappingBytes);
    ASSERT_EQ(writer.freeSlots().acquire(slotTotal - 5 - ourWriterWindow, 0), CounterWait::taken);
    ASSERT_TRUE(
        startPeer({testkit::childArgument("locking-reader"), mappingName(),
                   std::to_string(handOvers), c.dieIn, std::to_string(dieAfterOperations), "1"}));

    // As the load driver waits: in slices, looking between them whether the
    // reader is still there.
    const int32_t* freeAvailable = intAt(base, freeBlockAt + availableAt);
    int64_t lost = 0;
    auto takeSlot = [&] {
        while (writer.takeSlot(ourSliceMs) == ring::SlotWait::timedOut) {
            if (look(freeAvailable) >= 1) ++lost;
            if (!peerHandle.isAlive()) return false;
        }
        return true;
    };
    const uint64_t start = platform::monotonicMillis();
    uint8_t* p = writer.firstSlot();
    uint64_t written = 0;
    for (; written < handOvers; ++written) {
        if (!takeSlot()) break;
        p[0] = kindRecord;
        std::memcpy(p + 1, &written, 8);
        p = writer.commit(p);
    }
    if (!dies) {
        ASSERT_EQ(written, handOvers);
        ASSERT_TRUE(takeSlot());
        writer.endInput(p);
        EXPECT_EQ(testkit::waitForChild(&peer), handedAll);
        EXPECT_EQ(int64At(base + peerHandedAt), static_cast<int64_t>(handOvers))
            << "the end marker was seen after every record";
        EXPECT_EQ(int64At(base + peerLostAt), 0) << "wake-ups the reader waited for in vain";
        EXPECT_EQ(lost, 0) << "wake-ups the writer waited for in vain";
        return;
    }
    EXPECT_EQ(testkit::waitForChild(&peer), Stops::diedInsideLock);
    EXPECT_LT(written, handOvers);
    // The dead reader's lock stands for good; what the writer does next never
    // waits for it: a record, the end marker, an abort's release.
    const uint32_t blockAt = std::strcmp(c.dieIn, "acquire") == 0 ? filledBlockAt : freeBlockAt;
    EXPECT_EQ(look(intAt(base, blockAt + lockCountAt)), 1);
    writer.wakeWriter(1000);
    ASSERT_TRUE(takeSlot());
    p = writer.commit(p);
    ASSERT_TRUE(takeSlot());
    writer.endInput(p);
    EXPECT_LT(platform::monotonicMillis() - start, 20000u) << "the writer waited on its dead peer";
}

INSTANTIATE_TEST_SUITE_P(Cases, OurWriterWithLockingReader, ::testing::ValuesIn(peerCases),
                         [](const ::testing::TestParamInfo<PeerCase>& info) {
                             return info.param.name;
                         });

// ---- Our writer holding records back, the locking reader --------------------

// The free units our writer keeps: one (every record waits for the reader, so
// each is handed over before the writer waits), and more than a batch (the
// writer fills batches while the reader, inside its lock or asleep, is seen
// by the writer at any moment).
struct WindowCase {
    const char* name;
    int32_t window;
};

const WindowCase windowCases[] = {{"OneSlot", 1}, {"ManyBatches", 1000}};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class OurBatchingWriterWithLockingReader : public testkit::RingOwnerTest,
                                           public ::testing::WithParamInterface<WindowCase> {};

TEST_P(OurBatchingWriterWithLockingReader, EveryRecordReachesTheReaderWithoutALostWakeUp) {
    const WindowCase& c = GetParam();
    ASSERT_TRUE(createRing(8));
    writer.holdBackRecords(true);
    ASSERT_EQ(writer.freeSlots().acquire(slotTotal - 5 - c.window, 0), CounterWait::taken);
    ASSERT_TRUE(startPeer({testkit::childArgument("locking-reader"), mappingName(),
                           std::to_string(handOvers), "none", "0", "1"}));
    const int32_t* freeAvailable = intAt(base, freeBlockAt + availableAt);
    int64_t lost = 0;
    auto takeSlot = [&] {
        while (writer.takeSlot(ourSliceMs) == ring::SlotWait::timedOut) {
            if (look(freeAvailable) >= 1) ++lost;
            if (!peerHandle.isAlive()) return false;
        }
        return true;
    };
    uint8_t* p = writer.firstSlot();
    for (uint64_t written = 0; written < handOvers; ++written) {
        ASSERT_TRUE(takeSlot()) << written;
        p[0] = kindRecord;
        std::memcpy(p + 1, &written, 8);
        p = writer.commit(p);
    }
    ASSERT_TRUE(takeSlot());
    writer.endInput(p);
    EXPECT_EQ(testkit::waitForChild(&peer), handedAll);
    EXPECT_EQ(int64At(base + peerHandedAt), static_cast<int64_t>(handOvers))
        << "the end marker was seen after every record";
    EXPECT_EQ(int64At(base + peerLostAt), 0) << "wake-ups the reader waited for in vain";
    EXPECT_EQ(lost, 0) << "wake-ups the writer waited for in vain";
    EXPECT_EQ(writer.recordsHeldBack(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, OurBatchingWriterWithLockingReader,
                         ::testing::ValuesIn(windowCases),
                         [](const ::testing::TestParamInfo<WindowCase>& info) {
                             return info.param.name;
                         });

// ---- The locking writer, our reader -----------------------------------------

class LockingWriterWithOurReader : public testkit::NamedObjectsTest,
                                   public ::testing::WithParamInterface<PeerCase> {
protected:
    // The ring as the protocol makes it, before the writer's process runs.
    bool createRingFromTheDescription() {
        std::string error;
        if (!mapping.open(mappingName(), mappingBytes, platform::OpenMode::createNew, &error) ||
            (base = static_cast<uint8_t*>(mapping.mapView(&error))) == nullptr) {
            ADD_FAILURE() << error;
            return false;
        }
        for (const std::string& b : {freeBase(mappingName()), filledBase(mappingName())}) {
            platform::NamedEvent event;
            platform::NamedSemaphore lockWaits;
            if (!event.open(b + "_Event", platform::OpenMode::createNew, &error) ||
                !lockWaits.open(b + "_Mut", platform::OpenMode::createNew, 0, 10, &error)) {
                ADD_FAILURE() << error;
                return false;
            }
            events.push_back(std::move(event));
            semaphores.push_back(std::move(lockWaits));
        }
        put(intAt(base, freeBlockAt + lockCountAt), 0);
        put(intAt(base, freeBlockAt + availableAt), slotTotal - 5);
        put(intAt(base, freeBlockAt + waitersAt), 0);
        put(intAt(base, filledBlockAt + lockCountAt), 0);
        put(intAt(base, filledBlockAt + availableAt), 0);
        put(intAt(base, filledBlockAt + waitersAt), 0);
        put(intAt(base, slotCountAt), slotTotal);
        put(intAt(base, slotSizeAt), slotBytes);
        std::memset(base + statisticsAt, 0xFF, headerBytes - statisticsAt);
        return true;
    }

    void TearDown() override {
        testkit::killChild(&peer);
        peerHandle.close();
        reader.close();
        for (auto& e : events) e.removeName(), e.close();
        for (auto& s : semaphores) s.removeName(), s.close();
        mapping.removeName();
        mapping.close();
        NamedObjectsTest::TearDown();
    }

    platform::SharedMapping mapping;
    std::vector<platform::NamedEvent> events;
    std::vector<platform::NamedSemaphore> semaphores;
    uint8_t* base = nullptr;
    ring::RingReader reader;
    testkit::Child peer;
    platform::ProcessHandle peerHandle;
};

TEST_P(LockingWriterWithOurReader, LosesNoWakeUpAndNeverWaitsOnADeadPeer) {
    const PeerCase& c = GetParam();
    const bool dies = std::strcmp(c.dieIn, "none") != 0;
    ASSERT_TRUE(createRingFromTheDescription());
    std::string error;
    ASSERT_TRUE(
        testkit::startSelf(
            {testkit::childArgument("locking-writer"), mappingName(), std::to_string(handOvers),
             c.dieIn, std::to_string(dieAfterOperations), std::to_string(lockingWriterWindow)},
            true, &peer, &error) &&
        peerHandle.openPid(peer.pid, &error))
        << error;
    // The writer's first act leaves its window of free units: it holds the
    // names then.
    const uint64_t start = platform::monotonicMillis();
    while (look(intAt(base, freeBlockAt + availableAt)) > lockingWriterWindow) {
        ASSERT_TRUE(peerHandle.isAlive()) << "the writer ended before it began";
        ASSERT_LT(platform::monotonicMillis() - start, 20000u);
    }
    ASSERT_TRUE(reader.open(mappingName(), mappingBytes, &error)) << error;

    // As the companion library waits: in slices, looking between them whether
    // the writer is still there.
    const int32_t* filledAvailable = intAt(base, filledBlockAt + availableAt);
    int64_t lost = 0;
    uint64_t read = 0;
    bool endSeen = false;
    for (;;) {
        const uint8_t* slot = nullptr;
        if (reader.nextSlot(ourSliceMs, &slot) == ring::SlotWait::timedOut) {
            if (look(filledAvailable) >= 1) ++lost;
            if (!peerHandle.isAlive() && look(filledAvailable) == 0) break;
            continue;
        }
        if (slot[0] == kindEnd) {
            endSeen = true;
            break;
        }
        uint64_t index;
        std::memcpy(&index, slot + 1, 8);
        ASSERT_EQ(slot[0], kindRecord);
        ASSERT_EQ(index, read);
        ++read;
        reader.doneWithSlot();
    }
    reader.giveBackSlots();
    if (!dies) {
        EXPECT_TRUE(endSeen);
        EXPECT_EQ(read, handOvers);
        EXPECT_EQ(testkit::waitForChild(&peer), handedAll);
        EXPECT_EQ(int64At(base + peerLostAt), 0) << "wake-ups the writer waited for in vain";
        EXPECT_EQ(lost, 0) << "wake-ups the reader waited for in vain";
        return;
    }
    EXPECT_FALSE(endSeen);
    EXPECT_LT(read, handOvers);
    EXPECT_EQ(testkit::waitForChild(&peer), Stops::diedInsideLock);
    const uint32_t blockAt = std::strcmp(c.dieIn, "acquire") == 0 ? freeBlockAt : filledBlockAt;
    EXPECT_EQ(look(intAt(base, blockAt + lockCountAt)), 1);
    EXPECT_LT(platform::monotonicMillis() - start, 20000u) << "the reader waited on its dead peer";
}

INSTANTIATE_TEST_SUITE_P(Cases, LockingWriterWithOurReader, ::testing::ValuesIn(peerCases),
                         [](const ::testing::TestParamInfo<PeerCase>& info) {
                             return info.param.name;
                         });

}  // namespace
