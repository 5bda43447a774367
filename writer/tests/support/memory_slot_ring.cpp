#include "writer/tests/support/memory_slot_ring.h"

#include <chrono>
#include <cstring>

void MemorySlotRing::failCreationAt(ring::CreateStep step, std::string cause) {
    std::lock_guard<std::mutex> lock(mutex);
    failing = true;
    failStep = step;
    failCause = std::move(cause);
}

ring::CreateStep MemorySlotRing::create(const std::string& name, const ring::Geometry& geometry,
                                        std::string* error) {
    close();
    std::lock_guard<std::mutex> lock(mutex);
    if (failing) {
        failing = false;
        if (error != nullptr) *error = failCause;
        return failStep;
    }
    if (!geometry.valid || geometry.slotSize < ring::slotOverhead || geometry.slotCount == 0) {
        if (error != nullptr) *error = "no ring of that geometry";
        return ring::CreateStep::mapping;
    }
    bytes.assign(geometry.mappingSize, 0);
    ring::writeHeaderInt(bytes.data(), ring::slotCountOffset,
                         static_cast<int32_t>(geometry.slotCount));
    ring::writeHeaderInt(bytes.data(), ring::slotSizeOffset,
                         static_cast<int32_t>(geometry.slotSize));
    std::memset(bytes.data() + ring::statisticsOffset, 0xFF,
                ring::headerSize - ring::statisticsOffset);
    ringName = name;
    shape = geometry;
    freeCount = geometry.initialFree;
    filledCount = 0;
    heldCount = 0;
    batch = 1;
    readIndex = 0;
    holdingRead = false;
    noReader = false;
    ++made;
    return ring::CreateStep::made;
}

bool MemorySlotRing::isOpen() const {
    std::lock_guard<std::mutex> lock(mutex);
    return !bytes.empty();
}

ring::SlotWait MemorySlotRing::takeSlot(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex);
    if (bytes.empty()) return ring::SlotWait::timedOut;
    if (freeCount == 0 && heldCount > 0) {
        // The reader gives slots back only for records it has.
        filledCount += heldCount;
        heldCount = 0;
        changed.notify_all();
    }
    if (freeCount == 0 && !noReader)
        changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                         [this] { return freeCount > 0 || noReader; });
    if (freeCount == 0) return ring::SlotWait::timedOut;
    --freeCount;
    return ring::SlotWait::taken;
}

uint8_t* MemorySlotRing::commit(uint8_t* slot) {
    std::lock_guard<std::mutex> lock(mutex);
    if (++heldCount >= batch || readersWaiting > 0) {
        filledCount += heldCount;
        heldCount = 0;
        changed.notify_all();
    }
    uint8_t* next = slot + shape.slotSize;
    return next == bytes.data() + bytes.size() ? bytes.data() + ring::headerSize : next;
}

void MemorySlotRing::endInput(uint8_t* slot) {
    std::lock_guard<std::mutex> lock(mutex);
    slot[0] = ring::slotKindEnd;
    filledCount += heldCount + 1;
    heldCount = 0;
    changed.notify_all();
}

void MemorySlotRing::holdBackRecords(bool batched) {
    std::lock_guard<std::mutex> lock(mutex);
    batch = batched ? recordsHeldAtMost : 1;
}

void MemorySlotRing::handOverHeld() {
    std::lock_guard<std::mutex> lock(mutex);
    if (heldCount == 0) return;
    filledCount += heldCount;
    heldCount = 0;
    changed.notify_all();
}

int32_t MemorySlotRing::recordsHeldBack() const {
    std::lock_guard<std::mutex> lock(mutex);
    return heldCount;
}

void MemorySlotRing::wakeWriter(int32_t n) {
    std::lock_guard<std::mutex> lock(mutex);
    if (bytes.empty() || n <= 0) return;
    freeCount += n;
    changed.notify_all();
}

void MemorySlotRing::close() {
    std::lock_guard<std::mutex> lock(mutex);
    if (bytes.empty()) return;
    bytes.clear();
    bytes.shrink_to_fit();
    freeCount = 0;
    filledCount = 0;
    heldCount = 0;
    batch = 1;
    ++closed;
}

uint8_t* MemorySlotRing::header() const {
    std::lock_guard<std::mutex> lock(mutex);
    return bytes.empty() ? nullptr : const_cast<uint8_t*>(bytes.data());
}

uint32_t MemorySlotRing::size() const {
    std::lock_guard<std::mutex> lock(mutex);
    return bytes.empty() ? 0 : shape.mappingSize;
}

uint32_t MemorySlotRing::slotSize() const {
    std::lock_guard<std::mutex> lock(mutex);
    return bytes.empty() ? 0 : shape.slotSize;
}

int32_t MemorySlotRing::recordsNotTaken() { return filledUnits(); }

ring::SlotWait MemorySlotRing::nextSlot(uint32_t timeoutMs, const uint8_t** slot) {
    std::unique_lock<std::mutex> lock(mutex);
    if (bytes.empty() || holdingRead) return ring::SlotWait::timedOut;
    // A waiting reader makes the writer hand over each record at once.
    ++readersWaiting;
    changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                     [this] { return filledCount > 0 || bytes.empty() || noReader; });
    --readersWaiting;
    if (bytes.empty() || filledCount == 0) return ring::SlotWait::timedOut;
    --filledCount;
    holdingRead = true;
    *slot = ring::slotAt(bytes.data(), shape.slotSize, readIndex);
    readIndex = readIndex + 1 == shape.slotCount ? 0 : readIndex + 1;
    return ring::SlotWait::taken;
}

void MemorySlotRing::doneWithSlot() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!holdingRead) return;
    holdingRead = false;
    ++freeCount;
    changed.notify_all();
}

void MemorySlotRing::readerGone() {
    std::lock_guard<std::mutex> lock(mutex);
    noReader = true;
    changed.notify_all();
}

void MemorySlotRing::writeStatistic(ring::Statistic s, int64_t value) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!bytes.empty()) ring::writeStatistic(bytes.data(), s, value);
}

int32_t MemorySlotRing::freeUnits() const {
    std::lock_guard<std::mutex> lock(mutex);
    return freeCount;
}

int32_t MemorySlotRing::filledUnits() const {
    std::lock_guard<std::mutex> lock(mutex);
    return filledCount;
}

const uint8_t* MemorySlotRing::slot(uint32_t k) const {
    std::lock_guard<std::mutex> lock(mutex);
    return bytes.empty() ? nullptr : ring::slotAt(bytes.data(), shape.slotSize, k);
}
