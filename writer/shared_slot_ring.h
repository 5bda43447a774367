#pragma once
// The slot ring of a real load: the shared-memory ring's writing half
// (transport/ring_writer.h), which the companion library reads inside
// FastLoad's process.
#include "transport/ring_writer.h"
#include "writer/slot_ring.h"

class SharedSlotRing final : public SlotRing {
public:
    ring::CreateStep create(const std::string& name, const ring::Geometry& geometry,
                            std::string* error) override {
        return writer.create(name, geometry, error);
    }
    bool isOpen() const override { return writer.isOpen(); }
    ring::SlotWait takeSlot(uint32_t timeoutMs) override { return writer.takeSlot(timeoutMs); }
    uint8_t* commit(uint8_t* slot) override { return writer.commit(slot); }
    void endInput(uint8_t* slot) override { writer.endInput(slot); }
    void holdBackRecords(bool batched) override { writer.holdBackRecords(batched); }
    void handOverHeld() override { writer.handOverHeld(); }
    int32_t recordsHeldBack() const override { return writer.recordsHeldBack(); }
    void wakeWriter(int32_t n) override { writer.wakeWriter(n); }
    void close() override { writer.close(); }
    uint8_t* header() const override { return writer.header(); }
    uint32_t size() const override { return writer.size(); }
    uint32_t slotSize() const override { return writer.slotSize(); }
    int32_t recordsNotTaken() override { return writer.filledSlots().availableNow(); }

    ring::RingWriter* sharedRingWriter() override { return &writer; }

    // The ring itself, for the benchmarks' counts of its counters.
    ring::RingWriter& ringWriter() { return writer; }
    const ring::RingWriter& ringWriter() const { return writer; }

private:
    ring::RingWriter writer;
};
