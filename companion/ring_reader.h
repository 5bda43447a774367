#pragma once
// The reading end of the shared ring, as the companion library holds it for
// one FastLoad job: the mapping and both counters, opened by the names that
// the notify text gives and never reinitialised, the slot to read next, and
// the watch on the process that fills the ring.
//
// One thread at a time: FastLoad calls the input module and the notify exit
// from the same thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "companion/fastload_exits.h"
#include "companion/host_watch.h"
#include "platform/os.h"
#include "transport/cross_process_counter.h"
#include "transport/shared_ring_layout.h"

class RingReader {
public:
    // How long one wait for a record lasts before the host is looked at again.
    static constexpr uint32_t waitSliceMs = 200;
    // The most slots taken from the writer, or given back to it, at once.
    static constexpr int32_t maxBatch = 64;
    // Records worth waiting a little for before taking what is there, and
    // how long to look for them (CrossProcessCounter::watchAvailable).
    static constexpr int32_t gatherBatch = 16;
    static constexpr int gatherLooks = 20;

    RingReader() = default;
    RingReader(const RingReader&) = delete;
    RingReader& operator=(const RingReader&) = delete;
    ~RingReader();

    // `text` is "<mapping size> <mapping name>". Opens and maps the mapping,
    // opens both counters on their blocks inside it, and removes every name
    // at once (the objects live on while held). Checks that the ring's
    // geometry fills the mapping exactly.
    bool open(const char* text, size_t length, std::string* error);
    bool isOpen() const { return base != nullptr; }

    // Waits for the next slot and fills `record` from it: a record, or
    // length 0 at the end marker. Returns an InmodStatus, with *error set
    // when it is not inmodOk.
    int32_t nextRecord(fastload::InmodRecord* record, std::string* error);

    // The input is over: the counters are let go; statistics can still be
    // written until close().
    void finishInput();
    bool inputFinished() const { return inputClosed; }

    void writeStatistic(ring::Statistic statistic, int64_t value);

    void close();

private:
    // Gives the slots read since the last time back to the writer at once.
    void giveBackSlots();

    platform::SharedMapping mapping;
    uint8_t* base = nullptr;
    std::unique_ptr<CrossProcessCounter> freeSlots;
    std::unique_ptr<CrossProcessCounter> filledSlots;
    HostWatch host;
    uint32_t slotCount = 0;
    uint32_t slotSize = 0;
    uint32_t nextSlot = 0;
    // Units of the filled-slot counter taken but not read yet, and slots read
    // but not given back yet: each counter's cache line then moves between
    // the two processes once per batch instead of once per record.
    int32_t slotsGranted = 0;
    int32_t slotsToGiveBack = 0;
    int32_t giveBackBatch = 1;
    bool endOfInput = false;
    bool inputClosed = false;
};
