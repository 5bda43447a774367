#pragma once
// The reading half of the ring protocol: opens what the writer made (never
// reinitialising it), takes slots in ring order and gives them back to the
// writer, and writes the load statistics into the header. The writing half is
// ring_writer.h.
//
// One thread at a time.
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/shared_mapping.h"
#include "transport/cross_process_counter.h"
#include "transport/ring_writer.h"
#include "transport/shared_ring_layout.h"

namespace ring {

class RingReader {
public:
    // The most slots taken from the writer at once.
    static constexpr int32_t maxBatch = 64;
    // The most slots given back to it at once: an eighth of the slots the
    // writer may own, so that it keeps most of the ring, and no more than
    // this. A writer that waits for slots is woken once per give-back, so
    // while the reader is the slower side a batch of thousands spreads the
    // writer's kernel wait and wake (some microseconds) to about a nanosecond
    // a record; in batches of 64 the writer would spin or wait per 64.
    static constexpr int32_t maxGiveBack = 4096;
    // Records worth waiting a little for before taking what is there, and
    // how long to look for them (CrossProcessCounter::watchAvailable): every
    // look costs the writer a cache miss on its next record, so the looks are
    // far apart (some 4 to 13 microseconds), and at most 20 of them come
    // before the reader waits in the kernel.
    static constexpr int32_t gatherBatch = 16;
    static constexpr int gatherLooks = 20;
    static constexpr int gatherPausesPerLook = 512;
    // How long the reader looks for a record before it waits in the kernel
    // (CrossProcessCounter::setSpinBeforeWaiting): longer than the writer
    // does, because while the reader is counted among the waiters every
    // record the writer hands over costs the writer a kernel call, until the
    // woken reader runs and counts itself out; a woken thread takes some
    // tens of microseconds to run.
    static constexpr std::chrono::microseconds spinBeforeWaiting{50};
    // How many slots ahead of the one being read nextSlot prefetches, among
    // the ones already handed over: about the time a line takes to come from
    // the writer's core, at the reader's pace.
    static constexpr int32_t slotsPrefetchedAhead = 4;

    RingReader() = default;
    RingReader(const RingReader&) = delete;
    RingReader& operator=(const RingReader&) = delete;
    ~RingReader() { close(); }

    // Opens and maps the mapping of that name (at least mappingSize bytes),
    // opens both counters on their blocks inside it, and removes every name
    // (the objects live on while held): the counters' first, so that their
    // names never stand without the mapping's. Checks that the header's
    // geometry fills the mapping exactly. On failure nothing is held.
    bool open(const std::string& mappingName, uint32_t mappingSize, std::string* error);
    bool isOpen() const { return base != nullptr; }

    // Waits at most timeoutMs for the next slot in ring order and points
    // *slot at it. Units are taken in batches when the writer is ahead.
    SlotWait nextSlot(uint32_t timeoutMs, const uint8_t** slot);
    // The slot last taken has been read: it goes back to the writer, a batch
    // at a time.
    void doneWithSlot();
    // Gives every slot read since the last time back at once.
    void giveBackSlots();

    uint8_t* header() const { return base; }
    uint32_t slotCount() const { return slots; }
    uint32_t slotSize() const { return bytesPerSlot; }
    uint32_t recordSize() const { return bytesPerSlot - slotOverhead; }

    // Looks made while waiting for a batch to gather (after the first look
    // of each wait), for the tests and the benchmarks.
    uint64_t gatherLooksMade() const { return looksMade; }
    // Kernel waits and signals of both counters, for the benchmarks.
    uint64_t kernelWaits() const { return freeSlots.kernelWaits() + filledSlots.kernelWaits(); }
    uint64_t kernelSignals() const {
        return freeSlots.kernelSignals() + filledSlots.kernelSignals();
    }

    // The input is over: read slots go back and the counters are let go; the
    // statistics can still be written until close().
    void finishInput();
    void writeStatistic(Statistic statistic, int64_t value);
    void close();

private:
    platform::SharedMapping mapping;
    uint8_t* base = nullptr;
    CrossProcessCounter freeSlots;
    CrossProcessCounter filledSlots;
    uint32_t slots = 0;
    uint32_t bytesPerSlot = 0;
    uint32_t next = 0;
    // Units of the filled-slot counter taken but not read yet, and slots read
    // but not given back yet: each counter's cache line then moves between
    // the two processes once per batch instead of once per record.
    int32_t granted = 0;
    int32_t toGiveBack = 0;
    int32_t giveBackBatch = 1;
    // The slots the writer may own at once (N - 5).
    int32_t writerShare = 1;
    uint64_t looksMade = 0;
    // slotsPrefetchedAhead, or less in a ring of fewer slots.
    int32_t prefetchSlots = 1;
};

}  // namespace ring
