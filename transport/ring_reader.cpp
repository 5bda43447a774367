#include "transport/ring_reader.h"

#include <algorithm>

namespace ring {

namespace {

CounterBlock* blockAt(uint8_t* base, uint32_t offset) {
    return reinterpret_cast<CounterBlock*>(base + offset);
}

inline void prefetchForReading(const uint8_t* p) {
#if defined(__GNUC__)
    __builtin_prefetch(p, 0, 3);
#else
    (void)p;
#endif
}

bool fail(std::string* error, const std::string& message) {
    if (error != nullptr) *error = message;
    return false;
}

}  // namespace

bool RingReader::open(const std::string& name, uint32_t mappingSize, std::string* error) {
    if (isOpen()) return fail(error, "the ring is already open");
    if (mappingSize < headerSize)
        return fail(error, "the mapping size " + std::to_string(mappingSize) +
                               " is smaller than the ring header");
    std::string why;
    if (!mapping.open(name, mappingSize, platform::OpenMode::openExisting, &why))
        return fail(error, "cannot open the shared mapping \"" + name + "\": " + why);
    auto giveUp = [&](const std::string& message) {
        freeSlots = CrossProcessCounter();
        filledSlots = CrossProcessCounter();
        mapping.removeName();
        mapping.close();
        return fail(error, message);
    };
    auto* header = static_cast<uint8_t*>(mapping.mapView(&why));
    if (header == nullptr) return giveUp("cannot map the shared mapping \"" + name + "\": " + why);

    freeSlots =
        CrossProcessCounter::open(blockAt(header, freeCounterOffset), freeCounterBaseName(name),
                                  CrossProcessCounter::Names::remove);
    filledSlots =
        CrossProcessCounter::open(blockAt(header, filledCounterOffset), filledCounterBaseName(name),
                                  CrossProcessCounter::Names::remove);
    if (!freeSlots.isValid())
        return giveUp("cannot open the free-slot counter of \"" + name +
                      "\": " + freeSlots.errorText());
    if (!filledSlots.isValid())
        return giveUp("cannot open the filled-slot counter of \"" + name +
                      "\": " + filledSlots.errorText());
    mapping.removeName();
    filledSlots.setSpinBeforeWaiting(spinBeforeWaiting);

    const int32_t count = readHeaderInt(header, slotCountOffset);
    const int32_t size = readHeaderInt(header, slotSizeOffset);
    if (count <= 0 || size < static_cast<int32_t>(slotOverhead) ||
        static_cast<uint64_t>(count) * static_cast<uint64_t>(size) + headerSize != mappingSize)
        return giveUp("the ring header of \"" + name + "\" (" + std::to_string(count) +
                      " slots of " + std::to_string(size) +
                      " bytes) does not fill its mapping of " + std::to_string(mappingSize) +
                      " bytes");

    base = header;
    slots = static_cast<uint32_t>(count);
    bytesPerSlot = static_cast<uint32_t>(size);
    next = 0;
    granted = 0;
    toGiveBack = 0;
    // Small rings give every slot back at once (maxGiveBack).
    writerShare = count - initialFreeShortfall;
    giveBackBatch = std::clamp<int32_t>(writerShare / 8, 1, maxGiveBack);
    prefetchSlots = std::min<int32_t>(slotsPrefetchedAhead, count - 1);
    return true;
}

SlotWait RingReader::nextSlot(uint32_t timeoutMs, const uint8_t** slot) {
    if (!isOpen() || !filledSlots.isValid()) return SlotWait::timedOut;
    if (granted == 0) {
        // A reader that takes records one by one, as soon as each comes,
        // pulls the counter away from the writer on every record: a few
        // microseconds let a batch gather. Only this reader takes units, so
        // what it sees can be taken at once without waiting.
        //
        // No more records can be handed over before this reader gives slots
        // back than the writer's share of the ring less the slots read and
        // kept here: in a small ring a batch of gatherBatch could never come,
        // and every look would run to its end.
        //
        // A writer that has filled its whole share waits for slots, and
        // after a few microseconds of looking it sleeps in the kernel; it
        // fills a share smaller than a batch in a fraction of that, so such a
        // share is looked for at shorter intervals.
        const int32_t canCome = std::max<int32_t>(writerShare - toGiveBack, 1);
        const int32_t worthWaitingFor = std::min(gatherBatch, canCome);
        const int pauses = worthWaitingFor == gatherBatch
                               ? gatherPausesPerLook
                               : CrossProcessCounter::defaultPausesPerLook;
        int looks = 0;
        const int32_t ready = std::min(
            filledSlots.watchAvailable(worthWaitingFor, gatherLooks, pauses, &looks), maxBatch);
        looksMade += static_cast<uint64_t>(looks);
        if (ready > 0 && filledSlots.acquire(ready, 0) == CounterWait::taken) {
            granted = ready;
        } else {
            // Before waiting: the writer may be waiting for these.
            giveBackSlots();
            if (filledSlots.acquire(1, timeoutMs) == CounterWait::timedOut)
                return SlotWait::timedOut;
            granted = 1;
            // A wait usually ends with more than one record there: taken at
            // once, they cost one look at the counter instead of one each.
            const int32_t more = std::min(filledSlots.availableNow(), maxBatch - 1);
            if (more > 0 && filledSlots.acquire(more, 0) == CounterWait::taken) granted += more;
        }
    }
    --granted;
    *slot = slotAt(base, bytesPerSlot, next);
    // Slots already handed over are read one after another: asking for one
    // some slots ahead now brings its lines over from the writer before it is
    // read. Only slots the writer has handed over: asking for one it is still
    // filling would take its lines away from it.
    if (granted >= prefetchSlots) {
        const uint32_t ahead = next + static_cast<uint32_t>(prefetchSlots);
        prefetchForReading(slotAt(base, bytesPerSlot, ahead < slots ? ahead : ahead - slots));
    }
    next = next + 1 == slots ? 0 : next + 1;
    return SlotWait::taken;
}

void RingReader::doneWithSlot() {
    if (++toGiveBack < giveBackBatch) return;
    // Each give-back wakes a writer that sleeps for want of slots, and a
    // woken writer may take the CPU from this reader at once: while records
    // taken are still waiting here, it gets the slots of all of them with one
    // wake, not one wake per slot.
    if (granted > 0 && freeSlots.waitersNow() != 0) return;
    giveBackSlots();
}

void RingReader::giveBackSlots() {
    if (toGiveBack > 0) freeSlots.release(toGiveBack);
    toGiveBack = 0;
}

void RingReader::finishInput() {
    giveBackSlots();
    freeSlots = CrossProcessCounter();
    filledSlots = CrossProcessCounter();
}

void RingReader::writeStatistic(Statistic statistic, int64_t value) {
    if (base != nullptr) ring::writeStatistic(base, statistic, value);
}

void RingReader::close() {
    finishInput();
    mapping.close();
    base = nullptr;
    slots = 0;
    bytesPerSlot = 0;
    next = 0;
    granted = 0;
    toGiveBack = 0;
    giveBackBatch = 1;
    writerShare = 1;
}

}  // namespace ring
