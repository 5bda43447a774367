#pragma once
// The writer's end of a ring, as small as a test needs: the ring's writing
// half, with a slot count that a test chooses and a header that it may spoil,
// handing records and the end marker over in ring order. Waits are bounded, so that a broken reader
// fails a test instead of hanging it.
#include <QDir>
#include <QStringList>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "platform/process_handle.h"
#include "transport/ring_writer.h"
#include "transport/shared_ring_layout.h"

namespace companiontest {

constexpr uint32_t boundedWaitMs = 30000;

// Names of ours in /dev/shm that hold `fragment`.
inline QStringList namesInDevShm(const std::string& fragment) {
    QStringList found;
    for (const QString& name :
         QDir(QStringLiteral("/dev/shm")).entryList(QDir::Files | QDir::System))
        if (name.contains(QString::fromStdString(fragment))) found << name;
    return found;
}

class TestRing {
public:
    TestRing() = default;
    TestRing(const TestRing&) = delete;
    TestRing& operator=(const TestRing&) = delete;
    ~TestRing() { close(); }

    // A ring of `slotTotal` slots for records of `recordSize` bytes. `slotCount`
    // and `slotSize` go into the header as given unless overridden.
    bool create(uint32_t recordSize, uint32_t slotTotal, std::string* error) {
        std::random_device random;
        const uint64_t id = (static_cast<uint64_t>(random()) << 32) ^ random() ^
                            static_cast<uint64_t>(platform::currentProcessId());
        mappingName = ring::mappingName(id, 7);
        slotSize = recordSize + ring::slotOverhead;
        slotCount = slotTotal;
        mappingSize = slotTotal * slotSize + ring::headerSize;
        const ring::Geometry geometry{true, slotSize, slotCount, mappingSize,
                                      static_cast<int32_t>(slotTotal) - ring::initialFreeShortfall};
        if (writer.create(mappingName, geometry, error) != ring::CreateStep::made) return false;
        next = writer.firstSlot();
        return true;
    }

    void setHeader(int32_t count, int32_t size) {
        ring::writeHeaderInt(writer.header(), ring::slotCountOffset, count);
        ring::writeHeaderInt(writer.header(), ring::slotSizeOffset, size);
    }

    std::string notifyText() const { return ring::notifyText(mappingSize, mappingName); }
    const std::string& name() const { return mappingName; }

    // One slot of `kind` with `bytes` from offset 1; false when no slot came free.
    bool writeSlot(uint8_t kind, const std::string& bytes) {
        if (writer.takeSlot(boundedWaitMs) == ring::SlotWait::timedOut) return false;
        next[0] = kind;
        std::memcpy(next + 1, bytes.data(),
                    std::min<size_t>(bytes.size(), slotSize - ring::slotOverhead));
        if (kind == ring::slotKindEnd)
            writer.endInput(next);
        else
            next = writer.commit(next);
        return true;
    }
    bool writeRecord(const std::string& bytes) { return writeSlot(ring::slotKindRecord, bytes); }
    bool writeEnd() { return writeSlot(ring::slotKindEnd, std::string()); }

    int64_t statistic(ring::Statistic s) const { return ring::readStatistic(writer.header(), s); }

    void close() { writer.close(); }

    uint32_t mappingSize = 0;
    uint32_t slotSize = 0;
    uint32_t slotCount = 0;

private:
    std::string mappingName;
    ring::RingWriter writer;
    uint8_t* next = nullptr;
};

}  // namespace companiontest
