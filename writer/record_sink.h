#pragma once
// The record path of a run: the slot ring's writing half, the cursor in it, the
// encoder state that the field encoders fill, the wait for a free slot and the
// end marker.
//
// Borrows for its whole life: its owner (asked only what the sink cannot know:
// whether the run goes on, whether FastLoad has ended, a column's name, how to
// log a warning), the column plan it writes records of, the lock under which
// another thread may reach the ring (the FastLoad child's process lock), and
// the slot ring itself (slot_ring.h), which it makes and removes for each run.
//
// Threads: one thread writes (create, writeRecord, writeEndMarker, close);
// wakeWriter may come from any thread.
#include <QMutex>
#include <cstdint>
#include <string>
#include <vector>

#include "encoding/encoder_state.h"
#include "writer/column_plan.h"
#include "writer/field_steps.h"
#include "writer/slot_ring.h"
#include "writer/writer_steps.h"

// The answer of a wait for a free slot.
enum class FreeSlot { taken, stopping, fastLoadEnded };

class RecordSinkOwner {
public:
    virtual bool runGoesOn() const = 0;
    virtual bool fastLoadHasEnded() = 0;
    virtual std::string sinkColumnName(int32_t position) const = 0;  // UTF-8
    virtual void logSinkWarning(const std::string& utf8Text) = 0;

protected:
    ~RecordSinkOwner() = default;
};

class RecordSink : public EncoderState {
public:
    RecordSink(RecordSinkOwner& owner, const ColumnPlan& plan, QMutex& ringLock, SlotRing& ring);
    RecordSink(const RecordSink&) = delete;
    RecordSink& operator=(const RecordSink&) = delete;

    // Forgets the run before: no cursor, no ring to end, no rows counted.
    void startRun();

    // Writes into `ring` from the next create on; while no ring stands.
    void useRing(SlotRing& ring) { slotRing = &ring; }

    // Makes the ring named `name` for records of plan.rowSize bytes in
    // memoryBufferSize MiB. `made`, or the step that failed with its cause in
    // *error; a failed ring leaves nothing made, only its name kept.
    ring::CreateStep create(const std::string& name, int32_t memoryBufferSize, std::string* error);

    // Writes one record of `cells` (indexed by the plan's input indexes) into
    // the slot at slotCursor, which must be taken. True: a field rejected the
    // row (rowStatus says why) and the slot stays taken for the next row.
    bool writeRecord(char* const* cells);

    // Defined here so that it goes inline into the writer's row loop: the slot
    // is nearly always there at once.
    FreeSlot acquireFreeSlot() {
        if (sharedWriter != nullptr) {
            // The slot taken is written at once: the filled-slot counter's
            // line, which commit looks at, may be on its way meanwhile.
            sharedWriter->prepareCommit();
            if (sharedWriter->takeSlot(0) == ring::SlotWait::taken) return FreeSlot::taken;
        } else if (slotRing->takeSlot(0) == ring::SlotWait::taken) {
            return FreeSlot::taken;
        }
        return waitForFreeSlot();
    }

    // The end marker into the held slot, or into one taken for it. `taken`
    // when it is written (also when no ring was made: there is nothing to end).
    FreeSlot writeEndMarker();

    // Whether records may be handed to the reader a batch at a time (see
    // SlotRing::holdBackRecords): only for a host that says when it has no
    // further row at hand, as then handOverHeldRecords comes before every
    // wait for one. Kept across runs; the ring of each run takes it.
    void holdBackRecords(bool batched);
    // Hands the reader every record written and not handed over yet.
    void handOverHeldRecords() {
        if (ringStart != nullptr) slotRing->handOverHeld();
    }
    // Records written and not handed to the reader yet.
    int32_t recordsHeldBack() const {
        return ringStart != nullptr ? slotRing->recordsHeldBack() : 0;
    }

    // Wakes a writer blocked on a full ring (abort, from any thread).
    void wakeWriter();

    // Removes the ring; a second close releases nothing.
    void close();

    const SlotRing& ring() const { return *slotRing; }
    SlotRing& ring() { return *slotRing; }
    // The ring's header, where the companion library writes FastLoad's
    // statistics; null while there is no ring.
    const uint8_t* header() const;

    // Whether the next record needs a slot taken first: false while one is
    // held, taken and not yet handed over (a rejected row's slot stays held).
    bool needFreeSlot = true;
    uint8_t* ringStart = nullptr;
    uint8_t* ringEnd = nullptr;
    std::string mappingName;
    uint32_t mappingSize = 0;
    // One per plan position, made from the plan's encoders with the ring.
    std::vector<FieldStep> fieldSteps;

private:
    // EncoderState
    std::string encoderColumnName(int32_t position) const override;
    void logEncoderWarning(const std::string& utf8Text) override;

    // While the ring is full the sink looks up between slices whether the run
    // is stopping or FastLoad has gone, so that it never waits on a reader
    // that cannot come back.
    static constexpr uint32_t freeSlotWaitSliceMs = 200;
    FreeSlot waitForFreeSlot();  // acquireFreeSlot once no slot is there at once
    // A plan set up without a ring of this run (tests do) gets its steps here,
    // once.
    void takeStepsFromPlan();

    bool batched = false;
    RecordSinkOwner& owner;
    const ColumnPlan& plan;
    QMutex& ringLock;
    // The ring written into (the mapping and both slot counters, the free one
    // and the filled one).
    SlotRing* slotRing;
    // slotRing's shared-memory ring while one stands, else null.
    ring::RingWriter* sharedWriter = nullptr;
    // The ring while it stands, for wakeWriter, which reaches it from another
    // thread: set under ringLock once the ring is made, cleared under it
    // before the ring goes.
    SlotRing* standingRing = nullptr;
};
