#include "transport/ring_writer.h"

#include <cstring>
#include <utility>

namespace ring {

namespace {

CounterBlock* blockAt(uint8_t* base, uint32_t offset) {
    return reinterpret_cast<CounterBlock*>(base + offset);
}

// The writer fills slots one after another: asking for the next slot's lines
// while this one is handed over hides most of the cost of taking them back
// from the reader's cache.
inline void prefetchForWriting(const uint8_t* slot, uint32_t bytes) {
#if defined(__GNUC__)
    constexpr uint32_t line = 64;
    constexpr uint32_t mostLines = 4;
    const uint32_t lines = bytes / line + 1 < mostLines ? bytes / line + 1 : mostLines;
    for (uint32_t k = 0; k < lines; ++k) __builtin_prefetch(slot + k * line, 1, 3);
#else
    (void)slot;
    (void)bytes;
#endif
}

}  // namespace

RingWriter::RingWriter(RingWriter&& other) noexcept
    : ringMapping(std::move(other.ringMapping)),
      freeCounter(std::move(other.freeCounter)),
      filledCounter(std::move(other.filledCounter)),
      base(std::exchange(other.base, nullptr)),
      mappingSize(std::exchange(other.mappingSize, 0)),
      bytesPerSlot(std::exchange(other.bytesPerSlot, 0)) {}

RingWriter& RingWriter::operator=(RingWriter&& other) noexcept {
    if (this != &other) {
        close();
        ringMapping = std::move(other.ringMapping);
        freeCounter = std::move(other.freeCounter);
        filledCounter = std::move(other.filledCounter);
        base = std::exchange(other.base, nullptr);
        mappingSize = std::exchange(other.mappingSize, 0);
        bytesPerSlot = std::exchange(other.bytesPerSlot, 0);
    }
    return *this;
}

CreateStep RingWriter::create(const std::string& mappingName, const Geometry& geometry,
                              std::string* error) {
    close();
    removeAbandonedRings();
    std::string why;
    auto fail = [&](CreateStep step) {
        close();
        if (error != nullptr) *error = why;
        return step;
    };
    if (!geometry.valid || geometry.slotSize < slotOverhead || geometry.slotCount == 0) {
        why = "no ring of that geometry";
        return fail(CreateStep::mapping);
    }
    if (!ringMapping.open(mappingName, geometry.mappingSize, platform::OpenMode::createNew, &why))
        return fail(CreateStep::mapping);
    auto* view = static_cast<uint8_t*>(ringMapping.mapView(&why));
    if (view == nullptr) return fail(CreateStep::view);

    freeCounter = CrossProcessCounter::create(blockAt(view, freeCounterOffset),
                                              freeCounterBaseName(mappingName),
                                              geometry.initialFree);
    if (!freeCounter.isValid()) {
        why = freeCounter.errorText();
        return fail(CreateStep::freeCounter);
    }
    filledCounter = CrossProcessCounter::create(blockAt(view, filledCounterOffset),
                                                filledCounterBaseName(mappingName), 0);
    if (!filledCounter.isValid()) {
        why = filledCounter.errorText();
        return fail(CreateStep::filledCounter);
    }
    writeHeaderInt(view, slotCountOffset, static_cast<int32_t>(geometry.slotCount));
    writeHeaderInt(view, slotSizeOffset, static_cast<int32_t>(geometry.slotSize));
    // Statistics the reader never writes then read as -1.
    std::memset(view + statisticsOffset, 0xFF, headerSize - statisticsOffset);
    base = view;
    mappingSize = geometry.mappingSize;
    bytesPerSlot = geometry.slotSize;
    return CreateStep::made;
}

uint8_t* RingWriter::commit(uint8_t* slot) {
    filledCounter.release(1);
    uint8_t* next = slot + bytesPerSlot;
    if (next == base + mappingSize) next = base + headerSize;
    prefetchForWriting(next, bytesPerSlot);
    return next;
}

void RingWriter::endInput(uint8_t* slot) {
    slot[0] = slotKindEnd;
    filledCounter.release(1);
}

void RingWriter::wakeWriter(int32_t n) { freeCounter.release(n); }

void RingWriter::close() {
    freeCounter.removeNames();
    freeCounter.close();
    filledCounter.removeNames();
    filledCounter.close();
    freeCounter = CrossProcessCounter();
    filledCounter = CrossProcessCounter();
    ringMapping.removeName();
    ringMapping.close();
    base = nullptr;
    mappingSize = 0;
    bytesPerSlot = 0;
}

}  // namespace ring
