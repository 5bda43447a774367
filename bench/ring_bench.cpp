// Records per second through the shared ring between two processes, with
// the cross-process counters pacing both sides, beside a calibration ring of
// the same geometry that only copies and spins on two shared indexes. The
// ratio tells what the counters cost; the kernel waits and signals per
// million records tell how often the fast path was left.
//
// Usage: ring_bench [--seconds S] [--sizes A,B,...]
//   each run lasts about S seconds (default 1); the record sizes default to
//   16, 100 and 1000 bytes. Each row is also printed as
//   "RESULT ring.<size>.{ring,spin,waitsPerMillion,signalsPerMillion} <value>".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/object_names.h"
#include "platform/shared_mapping.h"
#include "platform/tests/support/testkit.h"
#include "transport/ring_reader.h"
#include "transport/ring_writer.h"
#include "transport/shared_ring_layout.h"

namespace {

using platform::OpenMode;

// Our own use of the reserved header bytes, between the two bench processes.
constexpr uint32_t readyOffset = 12;          // int32: the reader holds everything
constexpr uint32_t readerWaitsOffset = 16;    // uint64
constexpr uint32_t readerSignalsOffset = 24;  // uint64
constexpr uint32_t readerRecordsOffset = 32;  // uint64
// The calibration ring's two indexes, a cache line apart.
constexpr uint32_t writtenOffset = ring::freeCounterOffset;
constexpr uint32_t readOffset = ring::filledCounterOffset;

constexpr uint32_t patienceMs = 60000;

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

template <typename T>
T loadShared(const uint8_t* base, uint32_t offset) {
    return __atomic_load_n(reinterpret_cast<const T*>(base + offset), __ATOMIC_ACQUIRE);
}

template <typename T>
void storeShared(uint8_t* base, uint32_t offset, T value) {
    __atomic_store_n(reinterpret_cast<T*>(base + offset), value, __ATOMIC_RELEASE);
}

struct RunResult {
    bool ok = false;
    uint64_t records = 0;
    double seconds = 0;
    uint64_t kernelWaits = 0;
    uint64_t kernelSignals = 0;
};

// ---- the reader process -------------------------------------------------

int readCountedRing(const std::string& name, uint32_t mappingSize) {
    ring::RingReader reader;
    if (!reader.open(name, mappingSize, nullptr)) return 31;
    uint8_t* base = reader.header();
    std::vector<uint8_t> record(reader.recordSize() + 1);
    storeShared<int32_t>(base, readyOffset, 1);

    uint64_t records = 0;
    uint8_t sink = 0;
    for (;;) {
        const uint8_t* slot = nullptr;
        if (reader.nextSlot(patienceMs, &slot) == ring::SlotWait::timedOut) return 32;
        if (slot[0] == ring::slotKindEnd) break;
        std::memcpy(record.data(), slot + 1, reader.recordSize());
        sink = static_cast<uint8_t>(sink ^ record[0]);
        reader.doneWithSlot();
        ++records;
    }
    reader.giveBackSlots();
    storeShared<uint64_t>(base, readerWaitsOffset, reader.kernelWaits());
    storeShared<uint64_t>(base, readerSignalsOffset, reader.kernelSignals());
    storeShared<uint64_t>(base, readerRecordsOffset, records + (sink & 0));
    return 0;
}

int readSpinningRing(uint8_t* base) {
    uint32_t slotCount, slotSize;
    std::memcpy(&slotCount, base + ring::slotCountOffset, 4);
    std::memcpy(&slotSize, base + ring::slotSizeOffset, 4);
    std::vector<uint8_t> record(slotSize);
    storeShared<int32_t>(base, readyOffset, 1);

    uint64_t read = 0;
    uint8_t sink = 0;
    for (uint32_t k = 0;; k = k + 1 == slotCount ? 0 : k + 1) {
        while (loadShared<uint64_t>(base, writtenOffset) == read) cpuRelax();
        const uint8_t* slot = base + ring::headerSize + uint64_t{k} * slotSize;
        if (slot[0] == ring::slotKindEnd) break;
        std::memcpy(record.data(), slot + 1, slotSize - ring::slotOverhead);
        sink = static_cast<uint8_t>(sink ^ record[0]);
        storeShared<uint64_t>(base, readOffset, ++read);
    }
    storeShared<uint64_t>(base, readerRecordsOffset, read + (sink & 0));
    return 0;
}

int reader(const std::vector<std::string>& args) {
    if (args.size() != 3) return 30;
    const uint32_t mappingSize = static_cast<uint32_t>(std::stoul(args[2]));
    if (args[0] == "counted") return readCountedRing(args[1], mappingSize);
    platform::SharedMapping mapping;
    if (!mapping.open(args[1], mappingSize, OpenMode::openAndUnlink, nullptr)) return 33;
    auto* base = static_cast<uint8_t*>(mapping.mapView(nullptr));
    if (base == nullptr) return 34;
    return readSpinningRing(base);
}

// ---- the writer process -------------------------------------------------

class BenchRing {
public:
    BenchRing(int32_t recordSize, bool counted) : counted(counted) {
        geometry = ring::computeGeometry(recordSize, 1);
        name = "BrevantoTeradata_" + testkit::uniqueToken() + (counted ? "r" : "c");
    }

    ~BenchRing() {
        testkit::killChild(&child);
        writer.close();
    }

    RunResult run(double seconds) {
        RunResult result;
        if (!geometry.valid || !create() || !startReader()) return result;
        const uint32_t recordSize = geometry.slotSize - ring::slotOverhead;
        std::vector<uint8_t> source(recordSize, 0x5A);
        const uint64_t limitMs = static_cast<uint64_t>(seconds * 1000);
        const uint64_t start = platform::monotonicMillis();
        uint64_t records = 0;
        uint8_t* slot = writer.firstSlot();
        for (;;) {
            if ((records & 1023) == 0 && platform::monotonicMillis() - start >= limitMs) break;
            if (!takeSlot(records)) return result;
            slot[0] = ring::slotKindRecord;
            std::memcpy(slot + 1, source.data(), recordSize);
            slot = handOver(slot, ++records);
        }
        if (!takeSlot(records)) return result;
        if (counted) {
            writer.endInput(slot);
        } else {
            slot[0] = ring::slotKindEnd;
            handOver(slot, records + 1);
        }
        if (testkit::waitForChild(&child) != 0) return result;
        result.seconds = static_cast<double>(platform::monotonicMillis() - start) / 1000.0;
        result.records = records;
        result.ok = loadShared<uint64_t>(base, readerRecordsOffset) == records;
        if (counted) {
            result.kernelWaits = writer.freeSlots().kernelWaits() +
                                 writer.filledSlots().kernelWaits() +
                                 loadShared<uint64_t>(base, readerWaitsOffset);
            result.kernelSignals = writer.freeSlots().kernelSignals() +
                                   writer.filledSlots().kernelSignals() +
                                   loadShared<uint64_t>(base, readerSignalsOffset);
        }
        return result;
    }

private:
    // Both rings are made as the writer makes its ring; the calibration ring
    // then keeps its two indexes where the counters' blocks are.
    bool create() {
        std::string error;
        if (writer.create(name, geometry, &error) != ring::CreateStep::made) {
            std::fprintf(stderr, "ring_bench: %s\n", error.c_str());
            return false;
        }
        base = writer.header();
        if (!counted) {
            storeShared<uint64_t>(base, writtenOffset, 0);
            storeShared<uint64_t>(base, readOffset, 0);
        }
        return true;
    }

    bool startReader() {
        std::string error;
        if (!testkit::startSelf({"--reader", counted ? "counted" : "spinning", name,
                                 std::to_string(geometry.mappingSize)},
                                true, &child, &error)) {
            std::fprintf(stderr, "ring_bench: %s\n", error.c_str());
            return false;
        }
        // The clock starts once the reader holds everything.
        const uint64_t start = platform::monotonicMillis();
        while (loadShared<int32_t>(base, readyOffset) == 0) {
            if (platform::monotonicMillis() - start > patienceMs) return false;
            cpuRelax();
        }
        return true;
    }

    // A free slot for record number `written` (counted from 0).
    bool takeSlot(uint64_t written) {
        if (counted) return writer.takeSlot(patienceMs) == ring::SlotWait::taken;
        const uint64_t room = static_cast<uint64_t>(geometry.initialFree);
        while (written - loadShared<uint64_t>(base, readOffset) >= room) cpuRelax();
        return true;
    }

    // Hands `slot` over; the slot after it in ring order.
    uint8_t* handOver(uint8_t* slot, uint64_t written) {
        if (counted) return writer.commit(slot);
        storeShared<uint64_t>(base, writtenOffset, written);
        uint8_t* next = slot + geometry.slotSize;
        return next == writer.end() ? writer.firstSlot() : next;
    }

    const bool counted;
    ring::Geometry geometry{};
    std::string name;
    ring::RingWriter writer;
    uint8_t* base = nullptr;
    testkit::Child child;
};

double perSecond(const RunResult& r) { return r.seconds > 0 ? r.records / r.seconds : 0; }

double perMillion(uint64_t n, uint64_t records) {
    return records > 0 ? 1e6 * static_cast<double>(n) / static_cast<double>(records) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--reader") == 0)
        return reader(std::vector<std::string>(argv + 2, argv + argc));
    double seconds = 1.0;
    std::vector<int32_t> sizes = {16, 100, 1000};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) {
            seconds = std::stod(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--sizes") == 0) {
            sizes.clear();
            for (const char* p = argv[i + 1]; *p != '\0';) {
                char* end = nullptr;
                const long size = std::strtol(p, &end, 10);
                if (end == p || size <= 0) return 2;
                sizes.push_back(static_cast<int32_t>(size));
                p = *end == ',' ? end + 1 : end;
            }
        } else {
            std::fprintf(stderr, "usage: ring_bench [--seconds S] [--sizes A,B,...]\n");
            return 2;
        }
    }

    std::printf("%8s %16s %16s %8s %14s %14s\n", "record", "ring rec/s", "spin rec/s", "ratio",
                "waits/1M rec", "signals/1M rec");
    bool allOk = true;
    for (const int32_t recordSize : sizes) {
        const RunResult counted = BenchRing(recordSize, true).run(seconds);
        const RunResult spinning = BenchRing(recordSize, false).run(seconds);
        if (!counted.ok || !spinning.ok) {
            std::fprintf(stderr, "ring_bench: the %d-byte run failed\n", recordSize);
            allOk = false;
            continue;
        }
        const double ring = perSecond(counted);
        const double spin = perSecond(spinning);
        std::printf("%6d B %16.0f %16.0f %8.3f %14.1f %14.1f\n", recordSize, ring, spin,
                    spin > 0 ? ring / spin : 0, perMillion(counted.kernelWaits, counted.records),
                    perMillion(counted.kernelSignals, counted.records));
        const std::string key = "RESULT ring." + std::to_string(recordSize) + ".";
        std::printf("%sring %.0f\n%sspin %.0f\n%swaitsPerMillion %.1f\n%ssignalsPerMillion %.1f\n",
                    key.c_str(), ring, key.c_str(), spin, key.c_str(),
                    perMillion(counted.kernelWaits, counted.records), key.c_str(),
                    perMillion(counted.kernelSignals, counted.records));
    }
    return allOk ? 0 : 1;
}
