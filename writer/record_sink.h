#pragma once
// The record path of a run: the writing half of the shared ring, the cursor in
// it, the encoder state that the field encoders fill, the wait for a free slot
// and the end marker.
//
// Borrows for its whole life: its owner (asked only what the sink cannot know:
// whether the run goes on, whether FastLoad has ended, a column's name, how to
// log a warning), the column plan it writes records of, and the lock under
// which another thread may reach the ring (the FastLoad child's process lock).
//
// Threads: one thread writes (create, writeRecord, writeEndMarker, close);
// wakeWriter may come from any thread.
#include <QMutex>
#include <cstdint>
#include <string>
#include <vector>

#include "encoding/encoder_state.h"
#include "transport/ring_writer.h"
#include "writer/column_plan.h"
#include "writer/field_steps.h"

// The answer of a wait for a free slot.
enum class FreeSlot { taken, stopping, fastLoadEnded };

class RecordSinkOwner {
public:
    virtual bool runGoesOn() = 0;
    virtual bool fastLoadHasEnded() = 0;
    virtual std::string sinkColumnName(int32_t position) const = 0;  // UTF-8
    virtual void logSinkWarning(const std::string& utf8Text) = 0;

protected:
    ~RecordSinkOwner() = default;
};

class RecordSink : public EncoderState {
public:
    RecordSink(RecordSinkOwner& owner, const ColumnPlan& plan, QMutex& ringLock);
    RecordSink(const RecordSink&) = delete;
    RecordSink& operator=(const RecordSink&) = delete;

    // Forgets the run before: no cursor, no ring to end, no rows counted.
    void startRun();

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
        if (sharedRing.takeSlot(freeSlotWaitSliceMs) == ring::SlotWait::taken)
            return FreeSlot::taken;
        return waitForFreeSlot();
    }

    // The end marker into the held slot, or into one taken for it. `taken`
    // when it is written (also when no ring was made: there is nothing to end).
    FreeSlot writeEndMarker();

    // Whether records may be handed to the reader a batch at a time (see
    // ring::RingWriter::commit): only for a host that says when it has no
    // further row at hand, as then handOverHeldRecords comes before every
    // wait for one. Kept across runs; the ring of each run takes it.
    void holdBackRecords(bool batched);
    // Hands the reader every record written and not handed over yet.
    void handOverHeldRecords() {
        if (ringStart != nullptr) sharedRing.handOverHeld();
    }
    // Records written and not handed to the reader yet.
    int32_t recordsHeldBack() const { return ringStart != nullptr ? sharedRing.recordsHeldBack() : 0; }

    // Wakes a writer blocked on a full ring (abort, from any thread).
    void wakeWriter();

    // Removes the ring; a second close releases nothing.
    void close();

    const ring::RingWriter& ring() const { return sharedRing; }
    ring::RingWriter& ring() { return sharedRing; }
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
    FreeSlot waitForFreeSlot();  // acquireFreeSlot once a wait for a slot has timed out
    // A plan set up without a ring of this run (tests do) gets its steps here,
    // once.
    void takeStepsFromPlan();

    bool batched = false;
    RecordSinkOwner& owner;
    const ColumnPlan& plan;
    QMutex& ringLock;
    // Holds the mapping and both slot counters (the free one and the filled
    // one); wakeWriter reaches it from another thread under ringLock.
    ring::RingWriter sharedRing;
};
