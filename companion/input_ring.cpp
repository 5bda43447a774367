#include "companion/input_ring.h"

#include <cstring>

namespace {

bool fail(std::string* error, const std::string& message) {
    if (error != nullptr) *error = message;
    return false;
}

}  // namespace

InputRing::~InputRing() { close(); }

bool InputRing::open(const char* text, size_t length, std::string* error) {
    if (isOpen()) return fail(error, "the ring is already open");
    uint32_t mappingSize = 0;
    std::string name;
    if (text == nullptr || !ring::parseNotifyText(text, length, &mappingSize, &name))
        return fail(error, "the notify text \"" + std::string(text == nullptr ? "" : text, length) +
                               "\" is not \"<mapping size> <mapping name>\"");
    if (!ring.open(name, mappingSize, error)) return false;
    std::string why;
    if (!host.start(&why)) {
        ring.close();
        return fail(error, why);
    }
    endOfInput = false;
    inputClosed = false;
    return true;
}

int32_t InputRing::nextRecord(fastload::InmodRecord* record, std::string* error) {
    record->length = 0;
    if (!isOpen()) {
        fail(error, "no ring: the notify exit was not initialised with a ring's text");
        return fastload::inmodNoRing;
    }
    if (inputClosed) {
        fail(error, "a record was asked for after the end of the job");
        return fastload::inmodInputClosed;
    }
    if (endOfInput) return fastload::inmodOk;

    const uint8_t* slot = nullptr;
    // The writer may pause for as long as its own input does; only its end
    // stops the wait.
    while (ring.nextSlot(waitSliceMs, &slot) == ring::SlotWait::timedOut) {
        if (host.hostGone()) {
            fail(error, "the process that fills the ring (" + std::to_string(host.hostPid()) +
                            ") has ended");
            return fastload::inmodHostGone;
        }
    }
    const uint8_t kind = slot[0];
    if (kind == ring::slotKindEnd) {
        // The end marker is the writer's last slot: it is not given back.
        ring.giveBackSlots();
        endOfInput = true;
        return fastload::inmodOk;
    }
    if (kind != ring::slotKindRecord) {
        fail(error, "a slot has the unknown kind " + std::to_string(kind));
        return fastload::inmodBadSlot;
    }
    const uint32_t recordSize = ring.recordSize();
    if (recordSize == 0) {
        fail(error,
             "the ring's records have 0 bytes, which FastLoad would take for the end of "
             "input");
        return fastload::inmodBadSlot;
    }
    if (recordSize > static_cast<uint32_t>(fastload::inmodBodySize)) {
        fail(error, "the ring's records have " + std::to_string(recordSize) +
                        " bytes; an input module can pass at most " +
                        std::to_string(fastload::inmodBodySize));
        return fastload::inmodRecordTooLarge;
    }
    std::memcpy(record->body, slot + 1, recordSize);
    record->length = static_cast<int32_t>(recordSize);
    // The record now lives in FastLoad's buffer: the slot can be refilled.
    ring.doneWithSlot();
    return fastload::inmodOk;
}

void InputRing::finishInput() {
    ring.finishInput();
    inputClosed = true;
}

void InputRing::writeStatistic(ring::Statistic statistic, int64_t value) {
    ring.writeStatistic(statistic, value);
}

void InputRing::close() {
    ring.close();
    host.close();
    endOfInput = false;
    inputClosed = false;
}
