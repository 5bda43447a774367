// The writer's operations on the shared ring, over the ring's writing half
// (transport/ring_writer.h). The companion library in FastLoad's process is
// the reader.
#include <cstring>

#include "encoding/host_cells.h"
#include "bytes/little_endian.h"
#include "host/main_ui.h"
#include "transport/ring_writer.h"
#include "transport/shared_ring_layout.h"
#include "writer/teradata_writer.h"

namespace {

// The cause goes into the error line itself: an information line would be
// hidden by a quiet host, leaving a failure without its reason.
ring::CreateStep failCreation(ring::CreateStep step, const std::string& detail) {
    QString text =
        QStringLiteral("Cannot create Shared Memory Window(%1)").arg(static_cast<int>(step));
    if (!detail.empty()) text += QStringLiteral(": ") + QString::fromStdString(detail);
    MainUI::addLog(MainUI::levelError, text);
    return step;
}

}  // namespace

ring::CreateStep TeradataWriter::createSharedRing() {
    mappingName = ring::mappingName(MainUI::getNearUniqueRandomID(), getIdx());
    const int32_t recordSize = columnPlan.rowSize;
    const ring::Geometry geometry = ring::computeGeometry(recordSize, memoryBufferSize);
    if (!geometry.valid) {
        const bool sizeOutOfRange = memoryBufferSize < 0 || memoryBufferSize >= 4096;
        return failCreation(ring::CreateStep::mapping,
                            sizeOutOfRange
                                ? "memoryBufferSize " + std::to_string(memoryBufferSize) +
                                      " is outside 0 to 4095 MiB"
                                : "records of " + std::to_string(recordSize) +
                                      " bytes need a ring of 4 GiB or more");
    }
    // Only a valid geometry guarantees that the slot size fits in 32 bits.
    columnPlan.rowSize = static_cast<int32_t>(geometry.slotSize);
    std::string error;
    // Made aside and handed over whole: abort may look at the ring from
    // another thread meanwhile, and a failed ring leaves nothing made.
    ring::RingWriter made;
    const ring::CreateStep step = made.create(mappingName, geometry, &error);
    if (step != ring::CreateStep::made) return failCreation(step, error);
    {
        QMutexLocker lock(&fastLoad.processLock());
        sharedRing = std::move(made);
    }
    fieldSteps = fieldStepsOf(columnPlan.fieldEncoders);
    mappingSize = sharedRing.size();
    ringStart = sharedRing.firstSlot();
    ringEnd = sharedRing.end();
    slotCursor = ringStart;
    return ring::CreateStep::made;
}

namespace {

// Indicator bytes are few (one per eight fields): a call of memset per record
// would cost more than the stores.
inline void clearIndicators(uint8_t* p, int32_t count) {
    if (count > 8) {
        std::memset(p, 0, static_cast<size_t>(count));
    } else if (count >= 4) {
        std::memset(p, 0, 4);
        std::memset(p + count - 4, 0, 4);
    } else if (count >= 2) {
        std::memset(p, 0, 2);
        std::memset(p + count - 2, 0, 2);
    } else if (count == 1) {
        p[0] = 0;
    }
}

}  // namespace

bool TeradataWriter::writeRecord(OneRow* row) {
    uint8_t* const slot = slotCursor;
    needFreeSlot = true;
    slot[0] = ring::slotKindRecord;
    const int32_t indicatorBytes = columnPlan.indicatorByteCount;
    indicatorStart = slot + 1;
    clearIndicators(slot + 1, indicatorBytes);
    slotCursor = slot + 1 + indicatorBytes;

    // Locals: an encoder writes through `this`, so the compiler would reload
    // every field of the plan after each call.
    char** const cells = row->cols;
    const FieldEncoder* const encoders = columnPlan.fieldEncoders.data();
    const int32_t* const inputIndexes = columnPlan.inputColumnIndexes.data();
    const size_t fieldCount = columnPlan.fieldEncoders.size();
    if (fieldSteps.size() != fieldCount) takeStepsFromPlan();
    const FieldStep* const steps = fieldSteps.data();
    // The write position stays in a register across the fields taken in
    // place; it goes through slotCursor only around a call.
    uint8_t* cursor = slotCursor;
    for (size_t i = 0; i < fieldCount; ++i) {
        const auto* cell = reinterpret_cast<const unsigned char*>(cells[inputIndexes[i]]);
        // Each case is its encoder's accepting path for a value in range;
        // anything else falls through to the encoder itself.
        switch (steps[i]) {
            case FieldStep::integer: {
                const uint32_t value = le::loadU32(cell);
                if (value < 0x80000000u) {
                    le::storeU32(cursor, value);
                    cursor += 4;
                    continue;
                }
                break;
            }
            case FieldStep::smallInt: {
                const uint32_t value = le::loadU32(cell);
                if (value < 0x8000u) {
                    le::storeU16(cursor, static_cast<uint16_t>(value));
                    cursor += 2;
                    continue;
                }
                break;
            }
            case FieldStep::byteInt: {
                const uint32_t value = le::loadU32(cell);
                if (value < 0x80u) {
                    *cursor++ = static_cast<uint8_t>(value);
                    continue;
                }
                break;
            }
            case FieldStep::bigInt: {
                const uint32_t value = le::loadU32(cell);
                if (value != intMissing) {
                    le::storeU64(cursor, value);
                    cursor += 8;
                    continue;
                }
                break;
            }
            case FieldStep::floatFromInt: {
                const uint32_t value = le::loadU32(cell);
                if (value != intMissing) {
                    le::storeU64(cursor, le::bitsOf(static_cast<double>(value)));
                    cursor += 8;
                    continue;
                }
                break;
            }
            case FieldStep::floatFromDouble: {
                // Copied, not converted, so that every other NaN keeps its bits.
                const uint64_t bits = le::loadU64(cell);
                if (bits != floatMissingBits) {
                    le::storeU64(cursor, bits);
                    cursor += 8;
                    continue;
                }
                break;
            }
            case FieldStep::call:
                break;
        }
        slotCursor = cursor;
        if (encoders[i](this, static_cast<int32_t>(i), reinterpret_cast<const char*>(cell))) {
            // The slot stays ours: the next row is written into it.
            needFreeSlot = false;
            slotCursor = slot;
            return true;
        }
        cursor = slotCursor;
    }
    slotCursor = sharedRing.commit(slot);
    return false;
}

// A plan set up without a ring of this run (tests do) gets its steps here,
// once.
void TeradataWriter::takeStepsFromPlan() { fieldSteps = fieldStepsOf(columnPlan.fieldEncoders); }

EndMarkerAnswer TeradataWriter::writeEndMarker() {
    if (slotCursor == nullptr) return EndMarkerAnswer::written;
    if (needFreeSlot) {
        const SlotWait wait = acquireFreeSlot();
        if (wait == SlotWait::fastLoadEnded) {
            reportEarlyFastLoadEnd();
            return EndMarkerAnswer::noSlot;
        }
        if (wait == SlotWait::stopping) return EndMarkerAnswer::noSlot;
        needFreeSlot = false;
    }
    sharedRing.endInput(slotCursor);
    return EndMarkerAnswer::written;
}

void TeradataWriter::closeSharedRing() {
    ring::RingWriter closing;
    {
        QMutexLocker lock(&fastLoad.processLock());
        closing = std::move(sharedRing);
    }
    closing.close();
    ringStart = nullptr;
    ringEnd = nullptr;
}
