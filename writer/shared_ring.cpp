// The writer's side of the shared ring: creation, records, the end marker and
// removal. The companion library in FastLoad's process is the reader.
#include <cstring>

#include "host/main_ui.h"
#include "transport/cross_process_counter.h"
#include "transport/shared_ring_layout.h"
#include "writer/teradata_writer.h"

namespace {

bool failCreation(int step, const std::string& detail) {
    MainUI::addLog(MainUI::levelError, QStringLiteral("Cannot create Shared Memory Window(%1)").arg(step));
    if (!detail.empty())
        MainUI::addLog(MainUI::levelInfo, QStringLiteral("FastLoad: ") + QString::fromStdString(detail));
    return false;
}

}  // namespace

bool TeradataWriter::createSharedRing() {
    mappingName = ring::mappingName(MainUI::getNearUniqueRandomID(), getIdx());
    const int32_t recordSize = columnPlan.rowSize;
    const ring::Geometry geometry = ring::computeGeometry(recordSize, memoryBufferSize);
    if (!geometry.valid) {
        const bool sizeOutOfRange = memoryBufferSize < 1 || memoryBufferSize >= 4096;
        return failCreation(1, sizeOutOfRange
                                   ? "memoryBufferSize " + std::to_string(memoryBufferSize) +
                                         " is outside 1 to 4095 MiB"
                                   : "records of " + std::to_string(recordSize) +
                                         " bytes need a ring of 4 GiB or more");
    }
    // Only a valid geometry guarantees that the slot size fits in 32 bits.
    columnPlan.rowSize = static_cast<int32_t>(geometry.slotSize);
    std::string error;
    // A name that exists already is refused: someone else's mapping could be
    // read or fed by whoever made it.
    if (!mappingHandle.open(mappingName, geometry.mappingSize, platform::OpenMode::createNew, &error))
        return failCreation(1, error);
    auto* base = static_cast<uint8_t*>(mappingHandle.mapView(&error));
    if (base == nullptr) {
        mappingHandle.removeName();
        mappingHandle.close();
        return failCreation(2, error);
    }
    mappingSize = geometry.mappingSize;
    ringStart = base;
    ringEnd = base + geometry.mappingSize;

    auto freeCounter = std::make_unique<CrossProcessCounter>(
        reinterpret_cast<CounterBlock*>(base + ring::freeCounterOffset),
        ring::freeCounterBaseName(mappingName), geometry.initialFree);
    if (!freeCounter->isValid()) {
        error = freeCounter->errorText();
        freeCounter->close();
        freeCounter.reset();
        closeSharedRing();
        return failCreation(3, error);
    }
    {
        // abort reads the pointer from other threads.
        QMutexLocker lock(&fastLoad.processLock());
        freeSlotCounter = std::move(freeCounter);
    }
    filledSlotCounter = std::make_unique<CrossProcessCounter>(
        reinterpret_cast<CounterBlock*>(base + ring::filledCounterOffset),
        ring::filledCounterBaseName(mappingName), 0);
    if (!filledSlotCounter->isValid()) {
        error = filledSlotCounter->errorText();
        closeSharedRing();
        return failCreation(4, error);
    }

    const int32_t slotCount = static_cast<int32_t>(geometry.slotCount);
    const int32_t slotSize = static_cast<int32_t>(geometry.slotSize);
    std::memcpy(base + ring::slotCountOffset, &slotCount, 4);
    std::memcpy(base + ring::slotSizeOffset, &slotSize, 4);
    // Statistics the companion library never writes then read as -1.
    std::memset(base + ring::statisticsOffset, 0xFF, ring::headerSize - ring::statisticsOffset);
    ringStart = base + ring::headerSize;
    slotCursor = ringStart;
    return true;
}

bool TeradataWriter::writeRecord(OneRow* row) {
    uint8_t* const slot = slotCursor;
    needFreeSlot = true;
    slot[0] = ring::slotKindRecord;
    indicatorStart = slot + 1;
    std::memset(indicatorStart, 0, static_cast<size_t>(columnPlan.indicatorByteCount));
    slotCursor = indicatorStart + columnPlan.indicatorByteCount;

    char** const cells = row->cols;
    const size_t fieldCount = columnPlan.fieldEncoders.size();
    for (size_t i = 0; i < fieldCount; ++i) {
        if (columnPlan.fieldEncoders[i](this, static_cast<int32_t>(i),
                                        cells[columnPlan.inputColumnIndexes[i]])) {
            // The slot stays ours: the next row is written into it.
            needFreeSlot = false;
            slotCursor = slot;
            return true;
        }
    }
    filledSlotCounter->release(1);
    slotCursor += ring::slotOverhead - 1;
    if (slotCursor == ringEnd) slotCursor = ringStart;
    return false;
}

bool TeradataWriter::writeEndMarker() {
    if (slotCursor == nullptr) return true;
    if (needFreeSlot) {
        const SlotWait wait = acquireFreeSlot();
        if (wait == SlotWait::fastLoadEnded) {
            reportEarlyFastLoadEnd();
            return false;
        }
        if (wait == SlotWait::stopping) return false;
        needFreeSlot = false;
    }
    slotCursor[0] = ring::slotKindEnd;
    filledSlotCounter->release(1);
    return true;
}

void TeradataWriter::closeSharedRing() {
    {
        QMutexLocker lock(&fastLoad.processLock());
        if (freeSlotCounter) {
            freeSlotCounter->removeNames();
            freeSlotCounter->close();
            freeSlotCounter.reset();
        }
    }
    if (filledSlotCounter) {
        filledSlotCounter->removeNames();
        filledSlotCounter->close();
        filledSlotCounter.reset();
    }
    ringStart = nullptr;
    ringEnd = nullptr;
    mappingHandle.removeName();
    mappingHandle.close();
}
