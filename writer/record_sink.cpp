// The record path: the slot ring's writing half filled record by record; the
// companion library in FastLoad's process is the reader.
#include "writer/record_sink.h"

#include <QMutexLocker>
#include <cstring>

#include "bytes/little_endian.h"
#include "encoding/host_cells.h"
#include "encoding/number_characters.h"
#include "encoding/text_to_char.h"
#include "transport/shared_ring_layout.h"

RecordSink::RecordSink(RecordSinkOwner& owner, const ColumnPlan& plan, QMutex& ringLock,
                       SlotRing& ring)
    : owner(owner), plan(plan), ringLock(ringLock), slotRing(&ring) {}

void RecordSink::startRun() {
    needFreeSlot = true;
    slotCursor = nullptr;
    indicatorStart = nullptr;
    fieldSteps.clear();
    ringStart = nullptr;
    rowsIn = 0;
    warningCount = 0;
}

ring::CreateStep RecordSink::create(const std::string& name, int32_t memoryBufferSize,
                                    std::string* error) {
    // Named first: a ring that fails half-made is looked for under its name.
    mappingName = name;
    const int32_t recordSize = plan.rowSize;
    const ring::Geometry geometry = ring::computeGeometry(recordSize, memoryBufferSize);
    if (!geometry.valid) {
        const bool sizeOutOfRange = memoryBufferSize < 0 || memoryBufferSize >= 4096;
        *error = sizeOutOfRange ? "memoryBufferSize " + std::to_string(memoryBufferSize) +
                                      " is outside 0 to 4095 MiB"
                                : "records of " + std::to_string(recordSize) +
                                      " bytes need a ring of 4 GiB or more";
        return ring::CreateStep::mapping;
    }
    // Made before wakeWriter may see it: it may look at the ring from another
    // thread meanwhile, and a failed ring leaves nothing made.
    close();
    const ring::CreateStep step = slotRing->create(name, geometry, error);
    if (step != ring::CreateStep::made) return step;
    slotRing->holdBackRecords(batched);
    sharedWriter = slotRing->sharedRingWriter();
    {
        QMutexLocker lock(&ringLock);
        standingRing = slotRing;
    }
    fieldSteps = fieldStepsOf(plan.fieldEncoders);
    mappingSize = slotRing->size();
    ringStart = slotRing->firstSlot();
    ringEnd = slotRing->end();
    slotCursor = ringStart;
    needFreeSlot = true;
    return ring::CreateStep::made;
}

const uint8_t* RecordSink::header() const {
    return ringStart == nullptr ? nullptr : ringStart - ring::headerSize;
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

bool RecordSink::writeRecord(char* const* cells) {
    uint8_t* const slot = slotCursor;
    needFreeSlot = true;
    slot[0] = ring::slotKindRecord;
    const int32_t indicatorBytes = plan.indicatorByteCount;
    indicatorStart = slot + 1;
    clearIndicators(slot + 1, indicatorBytes);
    slotCursor = slot + 1 + indicatorBytes;

    // Locals: an encoder writes through `this`, so the compiler would reload
    // every field of the plan after each call.
    const FieldEncoder* const encoders = plan.fieldEncoders.data();
    const int32_t* const inputIndexes = plan.inputColumnIndexes.data();
    const size_t fieldCount = plan.fieldEncoders.size();
    if (fieldSteps.size() != fieldCount) takeStepsFromPlan();
    const FieldStep* const steps = fieldSteps.data();
    // No encoder changes the widths or castChar while a record is written.
    const int32_t* const widths = charWidths.data();
    const size_t widthCount = charWidths.size();
    const int32_t cutText = castChar;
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
            case FieldStep::charText: {
                if (i >= widthCount) break;
                const TextCell text = readTextCell(reinterpret_cast<const char*>(cell));
                const int32_t width = widths[i] < 0 ? 0 : widths[i];
                if (!text.missing && textchar::writeCharField(text, cursor, width, cutText)) {
                    cursor += width;
                    continue;
                }
                break;
            }
            case FieldStep::numberText: {
                if (i >= widthCount) break;
                const TextCell text = readTextCell(reinterpret_cast<const char*>(cell));
                const int32_t width = widths[i] < 0 ? 0 : widths[i];
                const int32_t count = text.unitCount;
                if (!text.missing && count <= width &&
                    textchar::copyNumberText(text.units, count, cursor, [](char16_t unit) {
                        return numberCharacters[unit];
                    })) {
                    textchar::fillBlanks(cursor + count, static_cast<size_t>(width - count));
                    cursor += width;
                    continue;
                }
                break;
            }
            case FieldStep::call:
                break;
        }
        slotCursor = cursor;
        if (encoders[i](this, static_cast<int32_t>(i), reinterpret_cast<const char*>(cell))) {
            // The slot stays ours: the next row is written into it. Records
            // held back go now: they wait only while records follow them.
            needFreeSlot = false;
            slotCursor = slot;
            slotRing->handOverHeld();
            return true;
        }
        cursor = slotCursor;
    }
    slotCursor = sharedWriter != nullptr ? sharedWriter->commit(slot) : slotRing->commit(slot);
    return false;
}

void RecordSink::takeStepsFromPlan() { fieldSteps = fieldStepsOf(plan.fieldEncoders); }

FreeSlot RecordSink::waitForFreeSlot() {
    for (;;) {
        reachWriterStep(WriterStep::freeSlotWait);
        if (slotRing->takeSlot(freeSlotWaitSliceMs) == ring::SlotWait::taken)
            return FreeSlot::taken;
        if (!owner.runGoesOn()) return FreeSlot::stopping;
        if (owner.fastLoadHasEnded()) {
            // Units released just before FastLoad ended are still ours to take.
            if (slotRing->takeSlot(0) == ring::SlotWait::taken) return FreeSlot::taken;
            return FreeSlot::fastLoadEnded;
        }
    }
}

FreeSlot RecordSink::writeEndMarker() {
    if (slotCursor == nullptr) return FreeSlot::taken;
    if (needFreeSlot) {
        const FreeSlot wait = acquireFreeSlot();
        if (wait != FreeSlot::taken) return wait;
        needFreeSlot = false;
    }
    slotRing->endInput(slotCursor);
    return FreeSlot::taken;
}

void RecordSink::holdBackRecords(bool on) {
    batched = on;
    if (ringStart != nullptr) {
        // Nothing written so far may stay behind a switch to one by one.
        slotRing->handOverHeld();
        slotRing->holdBackRecords(on);
    }
}

void RecordSink::wakeWriter() {
    {
        // The counters take no lock of their own: a FastLoad killed inside a
        // counter operation cannot hold this release up.
        QMutexLocker lock(&ringLock);
        if (standingRing == nullptr) return;
        standingRing->wakeWriter(1000);
    }
    reachWriterStep(WriterStep::writerWoken);
}

void RecordSink::close() {
    {
        QMutexLocker lock(&ringLock);
        standingRing = nullptr;
    }
    sharedWriter = nullptr;
    slotRing->close();
    ringStart = nullptr;
    ringEnd = nullptr;
}

std::string RecordSink::encoderColumnName(int32_t position) const {
    return owner.sinkColumnName(position);
}

void RecordSink::logEncoderWarning(const std::string& utf8Text) { owner.logSinkWarning(utf8Text); }
