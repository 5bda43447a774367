// What a slow reader costs the writer: the writer's own CPU time per record
// (its thread's, not wall time) with a reader that keeps up, and with one
// that takes twice as long per record as the writer does. A writer that
// spins while it waits for slots pays for the reader's slowness in CPU; one
// that blocks pays only its kernel waits.
//
// The writer's process fills 31-byte records (five integers' worth) through
// the ring's writing half, with some busy work per record in place of the
// encoders; the reader, this program started again, takes them through the
// ring's reading half and does its own busy work per record.
//
// Usage: slow_reader_bench [--records N] [--rounds R] [--writer-ns W]
//   N records per run (default 4000000), R alternated rounds of the two runs
//   (default 5), W ns of writer work per record (default 40). Prints the
//   median (range) and "RESULT slowReader.<key> <value>" lines.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/tests/support/testkit.h"
#include "transport/ring_reader.h"
#include "transport/ring_writer.h"
#include "transport/shared_ring_layout.h"

namespace {

constexpr int32_t recordSize = 31;
constexpr uint32_t patienceMs = 60000;
// Our own use of the reserved header bytes, between the two bench processes.
constexpr uint32_t readyOffset = 12;    // int32: the reader holds everything
constexpr uint32_t recordsOffset = 16;  // uint64: records the reader took
constexpr uint32_t resultOffset = 24;   // uint64: the reader's work, kept so that it is done

// Busy work that the compiler cannot drop: about a nanosecond an iteration.
uint64_t work(uint64_t iterations, uint64_t x) {
    for (uint64_t i = 0; i < iterations; ++i)
        x = x * 6364136223846793005ull + 1442695040888963407ull;
    return x;
}

uint64_t threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000000ull + static_cast<uint64_t>(t.tv_nsec);
}

// Iterations of work() per nanosecond of this thread's CPU time, the best of
// a few tries (other processes only ever make it look slower).
double iterationsPerNs() {
    double best = 0;
    for (int k = 0; k < 5; ++k) {
        volatile uint64_t seed = 1;
        const uint64_t start = threadCpuNs();
        volatile uint64_t sink = work(20000000, seed);
        (void)sink;
        const auto ns = static_cast<double>(threadCpuNs() - start);
        best = std::max(best, 20000000 / ns);
    }
    return best;
}

uint64_t wallNs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// args: mapping name, mapping size, work iterations per record.
int readRing(const std::vector<std::string>& args) {
    if (args.size() != 3) return 30;
    ring::RingReader reader;
    if (!reader.open(args[0], static_cast<uint32_t>(std::stoul(args[1])), nullptr)) return 31;
    const uint64_t iterations = std::stoull(args[2]);
    uint8_t* base = reader.header();
    __atomic_store_n(reinterpret_cast<int32_t*>(base + readyOffset), 1, __ATOMIC_RELEASE);
    uint8_t record[recordSize];
    uint64_t records = 0, x = 1;
    for (;;) {
        const uint8_t* slot = nullptr;
        if (reader.nextSlot(patienceMs, &slot) == ring::SlotWait::timedOut) return 32;
        if (slot[0] == ring::slotKindEnd) break;
        std::memcpy(record, slot + 1, recordSize);
        x = work(iterations, x ^ record[0]);
        reader.doneWithSlot();
        ++records;
    }
    reader.giveBackSlots();
    __atomic_store_n(reinterpret_cast<uint64_t*>(base + resultOffset), x, __ATOMIC_RELAXED);
    __atomic_store_n(reinterpret_cast<uint64_t*>(base + recordsOffset), records, __ATOMIC_RELEASE);
    return 0;
}

struct Run {
    bool ok = false;
    double cpuNsPerRecord = 0;
    double wallNsPerRecord = 0;
    double writerWaitsPerMillion = 0;
};

Run runOnce(uint64_t records, uint64_t writerIterations, uint64_t readerIterations) {
    Run run;
    const ring::Geometry geometry = ring::computeGeometry(recordSize, 1);
    const std::string name = "BrevantoTeradata_" + testkit::uniqueToken() + "s";
    ring::RingWriter writer;
    std::string error;
    if (writer.create(name, geometry, &error) != ring::CreateStep::made) {
        std::fprintf(stderr, "slow_reader_bench: %s\n", error.c_str());
        return run;
    }
    uint8_t* base = writer.header();
    testkit::Child child;
    if (!testkit::startSelf({"--reader", name, std::to_string(geometry.mappingSize),
                             std::to_string(readerIterations)},
                            true, &child, &error)) {
        std::fprintf(stderr, "slow_reader_bench: %s\n", error.c_str());
        return run;
    }
    while (__atomic_load_n(reinterpret_cast<int32_t*>(base + readyOffset), __ATOMIC_ACQUIRE) == 0) {
    }
    const uint64_t cpuStart = threadCpuNs();
    const uint64_t wallStart = wallNs();
    uint8_t* slot = writer.firstSlot();
    uint64_t x = 1;
    for (uint64_t i = 0; i < records; ++i) {
        if (writer.takeSlot(patienceMs) != ring::SlotWait::taken) break;
        x = work(writerIterations, x + i);
        slot[0] = ring::slotKindRecord;
        for (int k = 0; k < recordSize; k += 8)
            std::memcpy(slot + 1 + k, &x, std::min(8, recordSize - k));
        slot = writer.commit(slot);
    }
    const bool filled = writer.takeSlot(patienceMs) == ring::SlotWait::taken;
    const uint64_t cpu = threadCpuNs() - cpuStart;
    if (filled) writer.endInput(slot);
    const bool readerOk = testkit::waitForChild(&child) == 0;
    const uint64_t wall = wallNs() - wallStart;
    run.ok = filled && readerOk &&
             __atomic_load_n(reinterpret_cast<uint64_t*>(base + recordsOffset), __ATOMIC_ACQUIRE) ==
                 records;
    run.cpuNsPerRecord = static_cast<double>(cpu) / static_cast<double>(records);
    run.wallNsPerRecord = static_cast<double>(wall) / static_cast<double>(records);
    run.writerWaitsPerMillion =
        1e6 * static_cast<double>(writer.freeSlots().kernelWaits()) / static_cast<double>(records);
    return run;
}

struct Spread {
    double median, low, high;
};

Spread spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

void print(const char* what, const Spread& s, int decimals = 1) {
    std::printf("  %-44s %10.*f (%.*f-%.*f)\n", what, decimals, s.median, decimals, s.low, decimals,
                s.high);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--reader") == 0)
        return readRing(std::vector<std::string>(argv + 2, argv + argc));
    uint64_t records = 4000000;
    int rounds = 5;
    double writerNs = 40;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--records") == 0) {
            records = std::stoull(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = std::stoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--writer-ns") == 0) {
            writerNs = std::stod(argv[i + 1]);
        } else {
            std::fprintf(stderr,
                         "usage: slow_reader_bench [--records N] [--rounds R] [--writer-ns W]\n");
            return 2;
        }
    }
    if (records == 0 || rounds <= 0) return 2;
    const double perNs = iterationsPerNs();
    const auto writerIterations = static_cast<uint64_t>(writerNs * perNs);

    // The reader's work that makes it twice as slow as the writer: twice
    // the writer's CPU time per record with a reader that keeps up, which is
    // what the writer takes when it never waits.
    const Run probe = runOnce(records, writerIterations, 0);
    if (!probe.ok) return 1;
    const auto slowIterations = static_cast<uint64_t>(2 * probe.cpuNsPerRecord * perNs);

    std::vector<double> cpuKeptUp, cpuSlow, wallKeptUp, wallSlow, waitsKeptUp, waitsSlow, ratio;
    for (int r = 0; r < rounds; ++r) {
        const Run keptUp = runOnce(records, writerIterations, 0);
        const Run slow = runOnce(records, writerIterations, slowIterations);
        if (!keptUp.ok || !slow.ok) {
            std::fprintf(stderr, "slow_reader_bench: a run failed\n");
            return 1;
        }
        cpuKeptUp.push_back(keptUp.cpuNsPerRecord);
        cpuSlow.push_back(slow.cpuNsPerRecord);
        wallKeptUp.push_back(keptUp.wallNsPerRecord);
        wallSlow.push_back(slow.wallNsPerRecord);
        waitsKeptUp.push_back(keptUp.writerWaitsPerMillion);
        waitsSlow.push_back(slow.writerWaitsPerMillion);
        ratio.push_back(slow.cpuNsPerRecord / keptUp.cpuNsPerRecord);
    }
    std::printf("slow_reader_bench: %llu records of %d bytes, %d rounds, writer work %.0f ns\n",
                static_cast<unsigned long long>(records), recordSize, rounds, writerNs);
    print("writer CPU ns/record, reader keeps up", spread(cpuKeptUp));
    print("writer CPU ns/record, reader 2x slower", spread(cpuSlow));
    print("ratio (slow / kept up)", spread(ratio), 2);
    print("wall ns/record, reader keeps up", spread(wallKeptUp));
    print("wall ns/record, reader 2x slower", spread(wallSlow));
    print("writer kernel waits/1M records, kept up", spread(waitsKeptUp));
    print("writer kernel waits/1M records, 2x slower", spread(waitsSlow));
    std::printf(
        "RESULT slowReader.cpuKeptUp %.1f\nRESULT slowReader.cpuSlow %.1f\n"
        "RESULT slowReader.ratio %.3f\n",
        spread(cpuKeptUp).median, spread(cpuSlow).median, spread(ratio).median);
    return 0;
}
