#include "transport/ring_writer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace ring {

namespace {

CounterBlock* blockAt(uint8_t* base, uint32_t offset) {
    return reinterpret_cast<CounterBlock*>(base + offset);
}

// Slots ahead of the one to fill next that commit prefetches. Far enough
// that a line has come over from the reader's cache before the encoders store
// into it (a record costs the writer some 30 to 100 ns, a line from another
// core about as much), near enough that it is still in this core's cache then.
// Eight did best of 1, 4, 8, 16 and 32 in writer_bench's 31-byte drain; wide
// slots come nearer, so that what is asked for ahead stays within the first
// level cache.
constexpr uint32_t slotsToPrefetchAhead = 8;
constexpr uint32_t bytesToPrefetchAhead = 16384;

}  // namespace

RingWriter::RingWriter(RingWriter&& other) noexcept
    : ringMapping(std::move(other.ringMapping)),
      freeCounter(std::move(other.freeCounter)),
      filledCounter(std::move(other.filledCounter)),
      base(std::exchange(other.base, nullptr)),
      mappingSize(std::exchange(other.mappingSize, 0)),
      bytesPerSlot(std::exchange(other.bytesPerSlot, 0)),
      slotsStart(std::exchange(other.slotsStart, nullptr)),
      slotsEnd(std::exchange(other.slotsEnd, nullptr)),
      prefetchBytes(std::exchange(other.prefetchBytes, 0)),
      prefetchSlots(std::exchange(other.prefetchSlots, 0)),
      slotsInHand(std::exchange(other.slotsInHand, 0)),
      takesMade(std::exchange(other.takesMade, 0)),
      recordsHeld(std::exchange(other.recordsHeld, 0)),
      handOverBatch(std::exchange(other.handOverBatch, 1)),
      handOversMade(std::exchange(other.handOversMade, 0)) {}

RingWriter& RingWriter::operator=(RingWriter&& other) noexcept {
    if (this != &other) {
        close();
        ringMapping = std::move(other.ringMapping);
        freeCounter = std::move(other.freeCounter);
        filledCounter = std::move(other.filledCounter);
        base = std::exchange(other.base, nullptr);
        mappingSize = std::exchange(other.mappingSize, 0);
        bytesPerSlot = std::exchange(other.bytesPerSlot, 0);
        slotsStart = std::exchange(other.slotsStart, nullptr);
        slotsEnd = std::exchange(other.slotsEnd, nullptr);
        prefetchBytes = std::exchange(other.prefetchBytes, 0);
        prefetchSlots = std::exchange(other.prefetchSlots, 0);
        slotsInHand = std::exchange(other.slotsInHand, 0);
        takesMade = std::exchange(other.takesMade, 0);
        recordsHeld = std::exchange(other.recordsHeld, 0);
        handOverBatch = std::exchange(other.handOverBatch, 1);
        handOversMade = std::exchange(other.handOversMade, 0);
    }
    return *this;
}

CreateStep RingWriter::create(const std::string& mappingName, const Geometry& geometry,
                              std::string* error) {
    close();
    removeAbandonedRings();
    std::string why;
    auto fail = [&](CreateStep step) {
        close();
        if (error != nullptr) *error = why;
        return step;
    };
    if (!geometry.valid || geometry.slotSize < slotOverhead || geometry.slotCount == 0) {
        why = "no ring of that geometry";
        return fail(CreateStep::mapping);
    }
    if (!ringMapping.open(mappingName, geometry.mappingSize, platform::OpenMode::createNew, &why))
        return fail(CreateStep::mapping);
    auto* view = static_cast<uint8_t*>(ringMapping.mapView(&why));
    if (view == nullptr) return fail(CreateStep::view);

    freeCounter = CrossProcessCounter::create(
        blockAt(view, freeCounterOffset), freeCounterBaseName(mappingName), geometry.initialFree);
    if (!freeCounter.isValid()) {
        why = freeCounter.errorText();
        return fail(CreateStep::freeCounter);
    }
    filledCounter = CrossProcessCounter::create(blockAt(view, filledCounterOffset),
                                                filledCounterBaseName(mappingName), 0);
    if (!filledCounter.isValid()) {
        why = filledCounter.errorText();
        return fail(CreateStep::filledCounter);
    }
    // Only the writer hands records over, from its one thread, and the
    // reader waits for one record at a time.
    filledCounter.setSoleReleaser();
    writeHeaderInt(view, slotCountOffset, static_cast<int32_t>(geometry.slotCount));
    writeHeaderInt(view, slotSizeOffset, static_cast<int32_t>(geometry.slotSize));
    // Statistics the reader never writes then read as -1.
    std::memset(view + statisticsOffset, 0xFF, headerSize - statisticsOffset);
    base = view;
    mappingSize = geometry.mappingSize;
    bytesPerSlot = geometry.slotSize;
    slotsStart = view + headerSize;
    slotsEnd = view + geometry.mappingSize;
    const uint32_t slotsAhead =
        std::clamp<uint32_t>(bytesToPrefetchAhead / geometry.slotSize, 1, slotsToPrefetchAhead);
    prefetchSlots = static_cast<int32_t>(std::min(slotsAhead, geometry.slotCount - 1));
    prefetchBytes = static_cast<uint32_t>(prefetchSlots) * geometry.slotSize;
    return CreateStep::made;
}

SlotWait RingWriter::takeSlots(uint32_t timeoutMs) {
    // Only the writer takes free units: what it sees is there until it
    // takes it.
    const int32_t there = std::min(freeCounter.availableNow(), freeSlotsTakenAtOnce);
    ++takesMade;
    if (there >= 1 && freeCounter.acquire(there, 0) == CounterWait::taken) {
        slotsInHand = there - 1;
        return SlotWait::taken;
    }
    // The reader gives slots back only for records it has: the ones held
    // back go before any wait, or both sides would wait for the other.
    handOverHeld();
    if (freeCounter.acquire(1, timeoutMs) != CounterWait::taken) return SlotWait::timedOut;
    // The reader gives slots back while the writer wakes: they are taken
    // with the one waited for.
    const int32_t more = std::min(freeCounter.availableNow(), freeSlotsTakenAtOnce - 1);
    if (more > 0) {
        ++takesMade;
        if (freeCounter.acquire(more, 0) == CounterWait::taken) slotsInHand = more;
    }
    return SlotWait::taken;
}

void RingWriter::endInput(uint8_t* slot) {
    slot[0] = slotKindEnd;
    ++recordsHeld;
    handOverHeld();
}

void RingWriter::wakeWriter(int32_t n) { freeCounter.release(n); }

void RingWriter::close() {
    freeCounter.removeNames();
    freeCounter.close();
    filledCounter.removeNames();
    filledCounter.close();
    freeCounter = CrossProcessCounter();
    filledCounter = CrossProcessCounter();
    ringMapping.removeName();
    ringMapping.close();
    base = nullptr;
    mappingSize = 0;
    bytesPerSlot = 0;
    slotsStart = nullptr;
    slotsEnd = nullptr;
    prefetchBytes = 0;
    prefetchSlots = 0;
    slotsInHand = 0;
    takesMade = 0;
    recordsHeld = 0;
    handOverBatch = 1;
    handOversMade = 0;
}

}  // namespace ring
