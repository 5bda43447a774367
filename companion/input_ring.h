#pragma once
// The ring as the companion library reads it for one FastLoad job: the
// reading half of the ring protocol, opened by the names that the notify text
// gives, each slot turned into an input-module record, and the watch on the
// process that fills the ring.
//
// One thread at a time: FastLoad calls the input module and the notify exit
// from the same thread.
#include <cstddef>
#include <cstdint>
#include <string>

#include "companion/host_watch.h"
#include "fastload_exits/fastload_exits.h"
#include "transport/ring_reader.h"
#include "transport/shared_ring_layout.h"

class InputRing {
public:
    // How long one wait for a record lasts before the host is looked at again.
    static constexpr uint32_t waitSliceMs = 200;

    InputRing() = default;
    InputRing(const InputRing&) = delete;
    InputRing& operator=(const InputRing&) = delete;
    ~InputRing();

    // `text` is "<mapping size> <mapping name>". Opens the ring
    // (ring::RingReader::open) and starts watching the host.
    bool open(const char* text, size_t length, std::string* error);
    bool isOpen() const { return ring.isOpen(); }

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
    ring::RingReader ring;
    HostWatch host;
    bool endOfInput = false;
    bool inputClosed = false;
};
