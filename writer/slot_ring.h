#pragma once
// The ring of slots that the record sink fills, as the sink sees it: made for
// one run, a free slot taken (or waited for), its bytes written, handed to the
// reader, the end marked, a blocked writer woken, removed. The sink borrows
// one; the writer lends it the shared-memory ring (shared_slot_ring.h), which
// the companion library reads inside FastLoad's process; tests lend one that
// lives in memory and is read in the test's own process.
//
// Threads: one thread makes, fills and closes the ring; wakeWriter may come
// from any thread while the ring stands (the sink keeps it from being closed
// meanwhile).
#include <cstdint>
#include <string>

#include "transport/ring_writer.h"
#include "transport/shared_ring_layout.h"

class SlotRing {
public:
    virtual ~SlotRing() = default;

    // Makes the ring of that geometry under that name: the header (slot count,
    // slot size, statistics all 0xFF) and the slots. `made`, or the step that
    // failed, with its cause in *error; on failure nothing made stays.
    virtual ring::CreateStep create(const std::string& name, const ring::Geometry& geometry,
                                    std::string* error) = 0;
    virtual bool isOpen() const = 0;

    // Waits at most timeoutMs for the next slot in ring order to be the
    // writer's. Each taken slot is handed over with commit or endInput.
    virtual ring::SlotWait takeSlot(uint32_t timeoutMs) = 0;
    // Hands the record in `slot` to the reader, or holds it back with the
    // others of its batch (holdBackRecords); answers the slot after it in
    // ring order.
    virtual uint8_t* commit(uint8_t* slot) = 0;
    // Marks the end of the input in `slot`, a slot taken for it, and hands it
    // over with the records held back: the last slot of the ring's life.
    virtual void endInput(uint8_t* slot) = 0;
    // Whether committed records may wait to be handed over a batch at a time:
    // they go at the latest when the batch is full, when the reader may be
    // waiting for them, before the writer would wait for a free slot, with
    // the end marker and at handOverHeld. Off (each record as it is
    // committed) for every ring made until it is said.
    virtual void holdBackRecords(bool batched) = 0;
    // Hands over every record committed and not handed over yet.
    virtual void handOverHeld() = 0;
    // Records committed and not handed over yet.
    virtual int32_t recordsHeldBack() const = 0;
    // Gives the writer n free slots, so that a takeSlot that waits for a
    // reader that will not come back returns (an abort).
    virtual void wakeWriter(int32_t n) = 0;
    // Removes the ring; a second close releases nothing.
    virtual void close() = 0;

    // The header, where the reader writes FastLoad's statistics; null while
    // there is no ring. The slots follow it.
    virtual uint8_t* header() const = 0;
    virtual uint32_t size() const = 0;
    virtual uint32_t slotSize() const = 0;
    // Records handed over that the reader has not taken yet (those held back
    // not counted).
    virtual int32_t recordsNotTaken() = 0;

    // The shared-memory ring behind this one, or null: the record sink takes
    // its slots and commits its records on it directly, without a virtual
    // call twice a record.
    virtual ring::RingWriter* sharedRingWriter() { return nullptr; }

    uint8_t* firstSlot() const {
        uint8_t* const h = header();
        return h != nullptr ? h + ring::headerSize : nullptr;
    }
    uint8_t* end() const {
        uint8_t* const h = header();
        return h != nullptr ? h + size() : nullptr;
    }

protected:
    SlotRing() = default;
    SlotRing(const SlotRing&) = default;
    SlotRing& operator=(const SlotRing&) = default;
};
