#pragma once
// The writing half of the ring protocol: makes the mapping, its header and
// both counters, hands slots to the reader in ring order and marks the end
// of the input. The reading half is ring_reader.h; the layout both follow is
// shared_ring_layout.h.
//
// Threads: one thread makes, fills and closes the ring; wakeWriter may come
// from any thread while the ring stands (its owner keeps the ring from being
// closed meanwhile).
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/shared_mapping.h"
#include "transport/cross_process_counter.h"
#include "transport/shared_ring_layout.h"

namespace ring {

// How far making a ring came: `made`, or the step that failed (numbered as
// the creation messages count them).
enum class CreateStep : int { made = 0, mapping = 1, view = 2, freeCounter = 3, filledCounter = 4 };

enum class SlotWait { taken, timedOut };

class RingWriter {
public:
    RingWriter() = default;
    RingWriter(RingWriter&& other) noexcept;
    RingWriter& operator=(RingWriter&& other) noexcept;
    RingWriter(const RingWriter&) = delete;
    RingWriter& operator=(const RingWriter&) = delete;
    ~RingWriter() { close(); }

    // Makes the ring of that geometry under that name: the mapping (its space
    // reserved), the free-slot counter with N - 5 units, the filled-slot
    // counter with none, `slotCount` and `slotSize`, statistics all 0xFF.
    // Names that exist already are refused. First removes what runs that
    // ended without cleaning up left (removeAbandonedRings). On failure
    // nothing made stays, and *error says why.
    CreateStep create(const std::string& mappingName, const Geometry& geometry, std::string* error);
    bool isOpen() const { return base != nullptr; }

    uint8_t* header() const { return base; }
    uint8_t* firstSlot() const { return base != nullptr ? base + headerSize : nullptr; }
    uint8_t* end() const { return base != nullptr ? base + mappingSize : nullptr; }
    uint32_t size() const { return mappingSize; }
    uint32_t slotSize() const { return bytesPerSlot; }

    // Waits at most timeoutMs for the next slot in ring order to be the
    // writer's. Each taken slot is handed over with commit or endInput.
    //
    // The free slots there are, up to freeSlotsTakenAtOnce, are taken from
    // the counter in one go and handed out from here one by one: the reader
    // only ever gives slots to this counter, so units taken early are the
    // writer's all the same, and a locked instruction per record is saved.
    SlotWait takeSlot(uint32_t timeoutMs) {
        // Defined here so that it costs no call of its own once per record.
        if (slotsInHand > 0) {
            --slotsInHand;
            return SlotWait::taken;
        }
        return takeSlots(timeoutMs);
    }
    static constexpr int32_t freeSlotsTakenAtOnce = 64;
    // Hands the record in `slot` (kind byte and record written) to the
    // reader; answers the slot after it in ring order. Defined here so that
    // it costs no call of its own once per record.
    //
    // Each record is handed over as it is committed, unless holdBackRecords
    // allowed a batch: records are then handed over in one release when the
    // batch is full, at once while the reader may be waiting for them, before
    // the writer would wait for a free slot, with the end marker, and when the
    // owner calls handOverHeld (it must before its own input keeps it away).
    uint8_t* commit(uint8_t* slot) {
        if (++recordsHeld >= handOverBatch || filledCounter.acquirerMayWait()) handOverHeld();
        uint8_t* next = slot + bytesPerSlot;
        if (next == slotsEnd) next = slotsStart;
        // Only slots the writer may take: one the reader has not given back
        // yet may be the one it reads now, and its lines would be taken from
        // under it. This counter's line is the writer's own most of the time.
        if (slotsInHand > prefetchSlots || freeCounter.availableNow() + slotsInHand > prefetchSlots)
            prefetchAhead(next);
        return next;
    }
    // The most records committed and not yet handed over: 1 (every record
    // at once, the default) or filledSlotsHandedOverAtOnce. A peer that reads
    // to the letter of the protocol sees nothing else than a writer whose
    // releases come close together: units only ever for slots written whole,
    // in ring order.
    static constexpr int32_t filledSlotsHandedOverAtOnce = 32;
    void holdBackRecords(bool batched) {
        handOverBatch = batched ? filledSlotsHandedOverAtOnce : 1;
    }
    // Hands over every record committed and not handed over yet, in one
    // release (a locked instruction); nothing when there is none.
    void handOverHeld() {
        if (recordsHeld == 0) return;
        filledCounter.release(recordsHeld);
        recordsHeld = 0;
        ++handOversMade;
    }
    // Records committed and not handed over yet.
    int32_t recordsHeldBack() const { return recordsHeld; }
    // Before a record is written: the filled-slot counter's line, which commit
    // looks at, may be on its way while the record's fields are.
    void prepareCommit() const {
        if (handOverBatch > 1) filledCounter.prefetchShared();
    }
    // Releases on the filled-slot counter so far (a locked instruction each),
    // for the benchmarks.
    uint64_t handOvers() const { return handOversMade; }
    // Takes from the free-slot counter so far (a locked instruction each,
    // one more for each wait), for the benchmarks.
    uint64_t freeSlotTakes() const { return takesMade; }
    // Free slots taken from the counter and not handed out yet: the writer's,
    // though the counter no longer shows them.
    int32_t freeSlotsInHand() const { return slotsInHand; }
    // Marks the end of the input in `slot`, a slot taken for it, and hands it
    // over with the records held back. It is the last slot of the ring's life.
    void endInput(uint8_t* slot);
    // Gives the writer n free slots, so that a takeSlot that waits for a
    // reader that will not come back returns (an abort).
    void wakeWriter(int32_t n);

    // Removes every name, closes both counters, unmaps and closes the
    // mapping. A second close releases nothing.
    void close();

    CrossProcessCounter& freeSlots() { return freeCounter; }
    CrossProcessCounter& filledSlots() { return filledCounter; }
    const platform::SharedMapping& mapping() const { return ringMapping; }

private:
    // takeSlot once the slots in hand are used up.
    SlotWait takeSlots(uint32_t timeoutMs);

    // Slots are filled strictly one after another, and the reader has
    // usually given back the ones some records ahead long since: asking for
    // them now, once per record, takes their lines back from the reader's
    // cache before the encoders store into them. A prefetch never faults, but
    // the address is wrapped all the same, so that it is one the ring owns.
    void prefetchAhead(const uint8_t* next) const {
        const auto left = static_cast<size_t>(slotsEnd - next);
        const uint8_t* ahead =
            prefetchBytes < left
                ? next + prefetchBytes
                : next - (static_cast<size_t>(slotsEnd - slotsStart) - prefetchBytes);
        // Every line of that slot: a wide record is stored line after line,
        // and each line the reader still shares would stall a store.
        for (uint32_t offset = 0; offset < bytesPerSlot; offset += cacheLineBytes)
            prefetchForWriting(ahead + offset);
    }
    static constexpr uint32_t cacheLineBytes = 64;
    static void prefetchForWriting(const uint8_t* p) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
        // The builtin asks only for reading unless the target has PREFETCHW,
        // and a line read in shared state must still be taken from the
        // reader when the encoders store into it. Processors without the
        // instruction run it as a no-op.
        __asm__ __volatile__("prefetchw %0" : : "m"(*p));
#elif defined(__GNUC__)
        __builtin_prefetch(p, 1, 3);
#else
        (void)p;
#endif
    }

    platform::SharedMapping ringMapping;
    CrossProcessCounter freeCounter;
    CrossProcessCounter filledCounter;
    uint8_t* base = nullptr;
    uint32_t mappingSize = 0;
    uint32_t bytesPerSlot = 0;
    uint8_t* slotsStart = nullptr;
    uint8_t* slotsEnd = nullptr;
    // How far ahead of the slot to fill next commit prefetches: a few slots,
    // never the whole ring.
    uint32_t prefetchBytes = 0;
    int32_t prefetchSlots = 0;
    // Free units taken from the counter and not yet handed out by takeSlot.
    int32_t slotsInHand = 0;
    uint64_t takesMade = 0;
    // Records committed and not released on the filled-slot counter yet, and
    // how many may be.
    int32_t recordsHeld = 0;
    int32_t handOverBatch = 1;
    uint64_t handOversMade = 0;
};

}  // namespace ring
