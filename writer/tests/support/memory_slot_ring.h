#pragma once
// A slot ring in the test's own memory, with the reading half that the
// companion library plays on the shared ring: the record sink and the writer
// fill it as they fill the shared one, and a test (or the in-process FastLoad)
// reads it back, gives slots back, writes the statistics. Its header and
// slots follow the shared ring's layout; its two counters are plain integers
// under a lock.
//
// Threads: one writer and one reader, each on a thread of its own or both on
// one; wakeWriter from any thread.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "writer/slot_ring.h"

class MemorySlotRing final : public SlotRing {
public:
    // The next create fails at `step` with `cause`, leaving nothing made.
    void failCreationAt(ring::CreateStep step, std::string cause);

    ring::CreateStep create(const std::string& name, const ring::Geometry& geometry,
                            std::string* error) override;
    bool isOpen() const override;
    ring::SlotWait takeSlot(uint32_t timeoutMs) override;
    uint8_t* commit(uint8_t* slot) override;
    void endInput(uint8_t* slot) override;
    void holdBackRecords(bool batched) override;
    void handOverHeld() override;
    int32_t recordsHeldBack() const override;
    void wakeWriter(int32_t n) override;
    void close() override;
    uint8_t* header() const override;
    uint32_t size() const override;
    uint32_t slotSize() const override;
    int32_t recordsNotTaken() override;

    // ---- The reading half ----
    // Waits at most timeoutMs for the next slot in ring order to be handed
    // over; *slot is then its first byte (the kind byte).
    ring::SlotWait nextSlot(uint32_t timeoutMs, const uint8_t** slot);
    // The most records the writer holds back before it hands them over.
    static constexpr int32_t recordsHeldAtMost = 32;
    // Gives the slot last taken by nextSlot back to the writer.
    void doneWithSlot();
    // The reader has gone for good: a wait for a free slot that finds none
    // answers at once what it would answer at its time-out, since no slot
    // comes back any more (a wake still brings slots), and the reader's own
    // wait for a record that is not there returns.
    void readerGone();
    void writeStatistic(ring::Statistic s, int64_t value);

    // ---- What a test looks at ----
    // Free slots the writer may still take, and records not yet read.
    int32_t freeUnits() const;
    int32_t filledUnits() const;
    const std::string& name() const { return ringName; }
    // Slot k of the ring, counted from the first.
    const uint8_t* slot(uint32_t k) const;
    int creations() const { return made; }
    int closes() const { return closed; }

private:
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<uint8_t> bytes;
    std::string ringName;
    ring::Geometry shape{};
    int32_t freeCount = 0;
    int32_t filledCount = 0;
    // Committed and not handed over yet, and how many may be (as the shared
    // ring holds them).
    int32_t heldCount = 0;
    int32_t batch = 1;
    int readersWaiting = 0;
    uint32_t readIndex = 0;
    bool holdingRead = false;
    bool noReader = false;
    bool failing = false;
    ring::CreateStep failStep = ring::CreateStep::made;
    std::string failCause;
    int made = 0;
    int closed = 0;
};
