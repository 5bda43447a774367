// The fair copy-and-spin limit of the ring: two processes, the ring's
// geometry, one plain copy per record on each side, and two shared indexes
// that each side publishes only every `batch` records, or at once before it
// would wait. Each side keeps its own copy of the other side's index and
// reads the shared one only when that copy says the ring is full (writer) or
// empty (reader). So a cache line goes from one CPU to the other about once
// per batch, not once or twice per record as with a calibration ring that
// publishes every record: a two-process transport cannot hand records over
// faster than this without giving up the copy.
//
// Usage: batched_ring_bench [--seconds S] [--sizes A,B,...] [--batch K]
//   each run lasts about S seconds (default 1); record sizes default to 31;
//   K defaults to 32. Prints "RESULT ring.<size>.batched <records/s>" and
//   "RESULT ring.batch <K>".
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
#include "transport/shared_ring_layout.h"

namespace {

using platform::OpenMode;

// The two bench processes' own use of the header: the geometry where the
// ring keeps it, the rest in the bytes that the ring leaves to its users.
constexpr uint32_t readyOffset = 12;          // int32: the reader holds everything
constexpr uint32_t readerRecordsOffset = 32;  // uint64
// Each index 8-byte aligned on a 64-byte cache line of its own that neither
// side writes anything else to.
constexpr uint32_t writtenOffset = 64;
constexpr uint32_t readOffset = 128;

constexpr uint64_t patienceMs = 60000;

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

uint64_t loadIndex(const uint8_t* base, uint32_t offset) {
    return __atomic_load_n(reinterpret_cast<const uint64_t*>(base + offset), __ATOMIC_ACQUIRE);
}

// Release order: every slot byte written (or read) before it is seen by the
// other side before the index that hands the slot over.
void publishIndex(uint8_t* base, uint32_t offset, uint64_t value) {
    __atomic_store_n(reinterpret_cast<uint64_t*>(base + offset), value, __ATOMIC_RELEASE);
}

uint32_t headerInt(const uint8_t* base, uint32_t offset) {
    uint32_t value;
    std::memcpy(&value, base + offset, 4);
    return value;
}

// ---- the reader process -------------------------------------------------

int readRing(const std::vector<std::string>& args) {
    if (args.size() != 3) return 30;
    const uint64_t batch = std::stoull(args[2]);
    platform::SharedMapping mapping;
    if (!mapping.open(args[0], static_cast<uint32_t>(std::stoul(args[1])), OpenMode::openAndUnlink,
                      nullptr))
        return 33;
    auto* base = static_cast<uint8_t*>(mapping.mapView(nullptr));
    if (base == nullptr) return 34;
    const uint32_t slotCount = headerInt(base, ring::slotCountOffset);
    const uint32_t slotSize = headerInt(base, ring::slotSizeOffset);
    std::vector<uint8_t> record(slotSize);
    __atomic_store_n(reinterpret_cast<int32_t*>(base + readyOffset), 1, __ATOMIC_RELEASE);

    uint64_t read = 0;
    uint64_t readPublished = 0;
    uint64_t writtenSeen = 0;
    uint8_t sink = 0;
    for (uint32_t k = 0;; k = k + 1 == slotCount ? 0 : k + 1) {
        if (read == writtenSeen) {
            // Give back what was read before waiting, or the writer may be
            // waiting for exactly those slots.
            if (readPublished != read) publishIndex(base, readOffset, readPublished = read);
            while ((writtenSeen = loadIndex(base, writtenOffset)) == read) cpuRelax();
        }
        const uint8_t* slot = base + ring::headerSize + uint64_t{k} * slotSize;
        if (slot[0] == ring::slotKindEnd) break;
        std::memcpy(record.data(), slot + 1, slotSize - ring::slotOverhead);
        sink = static_cast<uint8_t>(sink ^ record[0]);
        ++read;
        if (read - readPublished >= batch) publishIndex(base, readOffset, readPublished = read);
    }
    __atomic_store_n(reinterpret_cast<uint64_t*>(base + readerRecordsOffset), read + (sink & 0),
                     __ATOMIC_RELEASE);
    return 0;
}

// ---- the writer process -------------------------------------------------

struct RunResult {
    bool ok = false;
    uint64_t records = 0;
    double seconds = 0;
};

class BatchedRing {
public:
    BatchedRing(int32_t recordSize, uint64_t batch) : batch(batch) {
        geometry = ring::computeGeometry(recordSize, 1);
        name = "BrevantoTeradata_" + testkit::uniqueToken() + "b";
    }

    ~BatchedRing() {
        testkit::killChild(&child);
        mapping.removeName();
    }

    BatchedRing(const BatchedRing&) = delete;
    BatchedRing& operator=(const BatchedRing&) = delete;

    RunResult run(double seconds) {
        RunResult result;
        if (!geometry.valid || !create() || !startReader()) return result;
        const uint32_t recordSize = geometry.slotSize - ring::slotOverhead;
        std::vector<uint8_t> source(recordSize, 0x5A);
        const uint64_t limitMs = static_cast<uint64_t>(seconds * 1000);
        const uint64_t start = platform::monotonicMillis();
        uint32_t k = 0;
        for (;;) {
            if ((written & 1023) == 0 && platform::monotonicMillis() - start >= limitMs) break;
            waitForRoom();
            uint8_t* slot = slotAt(k);
            slot[0] = ring::slotKindRecord;
            std::memcpy(slot + 1, source.data(), recordSize);
            ++written;
            if (written - writtenPublished >= batch)
                publishIndex(base, writtenOffset, writtenPublished = written);
            k = k + 1 == geometry.slotCount ? 0 : k + 1;
        }
        const uint64_t records = written;
        waitForRoom();
        slotAt(k)[0] = ring::slotKindEnd;
        publishIndex(base, writtenOffset, written + 1);
        if (testkit::waitForChild(&child) != 0) return result;
        result.seconds = static_cast<double>(platform::monotonicMillis() - start) / 1000.0;
        result.records = records;
        result.ok = loadIndex(base, readerRecordsOffset) == records;
        return result;
    }

private:
    bool create() {
        std::string error;
        if (!mapping.open(name, geometry.mappingSize, OpenMode::createNew, &error) ||
            (base = static_cast<uint8_t*>(mapping.mapView(&error))) == nullptr) {
            std::fprintf(stderr, "batched_ring_bench: %s\n", error.c_str());
            return false;
        }
        const int32_t n = static_cast<int32_t>(geometry.slotCount);
        const int32_t s = static_cast<int32_t>(geometry.slotSize);
        std::memcpy(base + ring::slotCountOffset, &n, 4);
        std::memcpy(base + ring::slotSizeOffset, &s, 4);
        return true;
    }

    bool startReader() {
        std::string error;
        if (!testkit::startSelf(
                {"--reader", name, std::to_string(geometry.mappingSize), std::to_string(batch)},
                true, &child, &error)) {
            std::fprintf(stderr, "batched_ring_bench: %s\n", error.c_str());
            return false;
        }
        // The clock starts once the reader holds everything.
        const uint64_t start = platform::monotonicMillis();
        while (__atomic_load_n(reinterpret_cast<int32_t*>(base + readyOffset), __ATOMIC_ACQUIRE) ==
               0) {
            if (platform::monotonicMillis() - start > patienceMs) return false;
            cpuRelax();
        }
        return true;
    }

    // The same room as the counted ring's: at most N - 5 slots not given back.
    void waitForRoom() {
        const uint64_t room = static_cast<uint64_t>(geometry.initialFree);
        if (written - readSeen < room) return;
        // The reader may be waiting for the records not yet published.
        if (writtenPublished != written)
            publishIndex(base, writtenOffset, writtenPublished = written);
        while (written - (readSeen = loadIndex(base, readOffset)) >= room) cpuRelax();
    }

    uint8_t* slotAt(uint32_t k) const {
        return base + ring::headerSize + uint64_t{k} * geometry.slotSize;
    }

    const uint64_t batch;
    ring::Geometry geometry{};
    std::string name;
    platform::SharedMapping mapping;
    uint8_t* base = nullptr;
    testkit::Child child;
    uint64_t written = 0;
    uint64_t writtenPublished = 0;
    uint64_t readSeen = 0;
};

bool parseSizes(const char* text, std::vector<int32_t>* sizes) {
    sizes->clear();
    for (const char* p = text; *p != '\0';) {
        char* end = nullptr;
        const long size = std::strtol(p, &end, 10);
        if (end == p || size <= 0) return false;
        sizes->push_back(static_cast<int32_t>(size));
        p = *end == ',' ? end + 1 : end;
    }
    return !sizes->empty();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--reader") == 0)
        return readRing(std::vector<std::string>(argv + 2, argv + argc));
    double seconds = 1.0;
    uint64_t batch = 32;
    std::vector<int32_t> sizes = {31};
    for (int i = 1; i < argc; i += 2) {
        const bool hasValue = i + 1 < argc;
        if (hasValue && std::strcmp(argv[i], "--seconds") == 0) {
            seconds = std::atof(argv[i + 1]);
        } else if (hasValue && std::strcmp(argv[i], "--batch") == 0) {
            batch = std::strtoull(argv[i + 1], nullptr, 10);
        } else if (!hasValue || std::strcmp(argv[i], "--sizes") != 0 ||
                   !parseSizes(argv[i + 1], &sizes)) {
            std::fprintf(stderr,
                         "usage: batched_ring_bench [--seconds S] [--sizes A,B,...] [--batch K]\n");
            return 2;
        }
    }
    if (batch == 0 || seconds <= 0) {
        std::fprintf(stderr, "batched_ring_bench: --batch and --seconds must be above 0\n");
        return 2;
    }

    std::printf("RESULT ring.batch %llu\n", static_cast<unsigned long long>(batch));
    bool allOk = true;
    for (const int32_t recordSize : sizes) {
        const RunResult r = BatchedRing(recordSize, batch).run(seconds);
        if (!r.ok || r.seconds <= 0) {
            std::fprintf(stderr, "batched_ring_bench: the %d-byte run failed\n", recordSize);
            allOk = false;
            continue;
        }
        std::printf("RESULT ring.%d.batched %.0f\n", recordSize,
                    static_cast<double>(r.records) / r.seconds);
    }
    return allOk ? 0 : 1;
}
