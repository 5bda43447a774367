#include "companion/ring_reader.h"

#include <algorithm>
#include <cstring>

namespace {

int32_t readInt32(const uint8_t* at) {
    int32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

bool fail(std::string* error, const std::string& message) {
    if (error != nullptr) *error = message;
    return false;
}

}  // namespace

RingReader::~RingReader() { close(); }

bool RingReader::open(const char* text, size_t length, std::string* error) {
    if (isOpen()) return fail(error, "the ring is already open");
    uint32_t mappingSize = 0;
    std::string name;
    if (text == nullptr || !ring::parseNotifyText(text, length, &mappingSize, &name))
        return fail(error, "the notify text \"" + std::string(text == nullptr ? "" : text, length) +
                               "\" is not \"<mapping size> <mapping name>\"");
    if (mappingSize < ring::headerSize)
        return fail(error, "the mapping size " + std::to_string(mappingSize) +
                               " is smaller than the ring header");

    std::string why;
    if (!mapping.open(name, mappingSize, platform::OpenMode::openAndUnlink, &why))
        return fail(error, "cannot open the shared mapping \"" + name + "\": " + why);
    void* view = mapping.mapView(&why);
    if (view == nullptr) {
        mapping.close();
        return fail(error, "cannot map the shared mapping \"" + name + "\": " + why);
    }
    uint8_t* const header = static_cast<uint8_t*>(view);

    // Counters first, so that their names are gone even when the geometry
    // turns out wrong.
    freeSlots = std::make_unique<CrossProcessCounter>(
        reinterpret_cast<CounterBlock*>(header + ring::freeCounterOffset),
        ring::freeCounterBaseName(name), true);
    filledSlots = std::make_unique<CrossProcessCounter>(
        reinterpret_cast<CounterBlock*>(header + ring::filledCounterOffset),
        ring::filledCounterBaseName(name), true);
    auto giveUp = [&](const std::string& message) {
        freeSlots->close();
        filledSlots->close();
        freeSlots.reset();
        filledSlots.reset();
        mapping.close();
        return fail(error, message);
    };
    if (!freeSlots->isValid())
        return giveUp("cannot open the free-slot counter of \"" + name +
                      "\": " + freeSlots->errorText());
    if (!filledSlots->isValid())
        return giveUp("cannot open the filled-slot counter of \"" + name +
                      "\": " + filledSlots->errorText());

    const int32_t count = readInt32(header + ring::slotCountOffset);
    const int32_t size = readInt32(header + ring::slotSizeOffset);
    if (count <= 0 || size < static_cast<int32_t>(ring::slotOverhead) ||
        static_cast<uint64_t>(count) * static_cast<uint64_t>(size) + ring::headerSize !=
            mappingSize)
        return giveUp("the ring header of \"" + name + "\" (" + std::to_string(count) +
                      " slots of " + std::to_string(size) +
                      " bytes) does not fill its mapping of " + std::to_string(mappingSize) +
                      " bytes");

    if (!host.start(&why)) return giveUp(why);

    base = header;
    slotCount = static_cast<uint32_t>(count);
    slotSize = static_cast<uint32_t>(size);
    nextSlot = 0;
    slotsGranted = 0;
    slotsToGiveBack = 0;
    // At most an eighth of the slots the writer may own, so that it keeps
    // most of the ring; small rings give every slot back at once.
    giveBackBatch = std::clamp<int32_t>((count - ring::initialFreeShortfall) / 8, 1, maxBatch);
    endOfInput = false;
    inputClosed = false;
    return true;
}

int32_t RingReader::nextRecord(fastload::InmodRecord* record, std::string* error) {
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

    if (slotsGranted == 0) {
        // A reader that takes records one by one, as soon as each comes,
        // pulls the counter away from the writer on every record: a few
        // microseconds let a batch gather. Only this reader takes units, so
        // what it sees can be taken at once without waiting.
        const int32_t ready =
            std::min(filledSlots->watchAvailable(gatherBatch, gatherLooks), maxBatch);
        if (ready > 0 && !filledSlots->acquire(ready, 0)) {
            slotsGranted = ready;
        } else {
            // Before waiting: the writer may be waiting for these.
            giveBackSlots();
            // The writer may pause for as long as its own input does; only
            // its end stops the wait.
            while (filledSlots->acquire(1, waitSliceMs)) {
                if (host.hostGone()) {
                    fail(error, "the process that fills the ring (" + std::to_string(host.hostPid()) +
                                    ") has ended");
                    return fastload::inmodHostGone;
                }
            }
            slotsGranted = 1;
        }
    }
    --slotsGranted;

    const uint8_t* slot = base + ring::headerSize + static_cast<size_t>(nextSlot) * slotSize;
    const uint8_t kind = slot[0];
    if (kind == ring::slotKindEnd) {
        // The end marker is the writer's last slot: it is not given back.
        giveBackSlots();
        endOfInput = true;
        return fastload::inmodOk;
    }
    if (kind != ring::slotKindRecord) {
        fail(error,
             "slot " + std::to_string(nextSlot) + " has the unknown kind " + std::to_string(kind));
        return fastload::inmodBadSlot;
    }
    const uint32_t recordSize = slotSize - ring::slotOverhead;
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
    nextSlot = nextSlot + 1 == slotCount ? 0 : nextSlot + 1;
    // The record now lives in FastLoad's buffer: the slot can be refilled.
    if (++slotsToGiveBack >= giveBackBatch) giveBackSlots();
    return fastload::inmodOk;
}

void RingReader::giveBackSlots() {
    if (slotsToGiveBack > 0 && freeSlots) freeSlots->release(slotsToGiveBack);
    slotsToGiveBack = 0;
}

void RingReader::finishInput() {
    giveBackSlots();
    if (freeSlots) freeSlots->close();
    if (filledSlots) filledSlots->close();
    freeSlots.reset();
    filledSlots.reset();
    inputClosed = true;
}

void RingReader::writeStatistic(ring::Statistic statistic, int64_t value) {
    if (base != nullptr) ring::writeStatistic(base, statistic, value);
}

void RingReader::close() {
    finishInput();
    host.close();
    mapping.close();
    base = nullptr;
    slotCount = 0;
    slotSize = 0;
    nextSlot = 0;
    slotsGranted = 0;
    slotsToGiveBack = 0;
    giveBackBatch = 1;
    endOfInput = false;
    inputClosed = false;
}
