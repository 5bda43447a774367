#pragma once
// The writer's end of a ring, as small as a test needs: it creates the
// mapping and both counters the way the writer does (names that must not
// exist yet, free slots N - 5, statistics 0xFF-filled), hands records and the
// end marker over in ring order, and removes every name it made when it
// goes. Waits are bounded, so that a broken reader fails a test instead of
// hanging it.
#include <QDir>
#include <QStringList>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "platform/os.h"
#include "transport/cross_process_counter.h"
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
        if (!mapping.open(mappingName, mappingSize, platform::OpenMode::createNew, error))
            return false;
        base = static_cast<uint8_t*>(mapping.mapView(error));
        if (base == nullptr) return false;
        freeSlots = std::make_unique<CrossProcessCounter>(
            reinterpret_cast<CounterBlock*>(base + ring::freeCounterOffset),
            ring::freeCounterBaseName(mappingName),
            static_cast<int32_t>(slotTotal) - ring::initialFreeShortfall);
        filledSlots = std::make_unique<CrossProcessCounter>(
            reinterpret_cast<CounterBlock*>(base + ring::filledCounterOffset),
            ring::filledCounterBaseName(mappingName), 0);
        if (!freeSlots->isValid() || !filledSlots->isValid()) {
            *error = freeSlots->errorText() + filledSlots->errorText();
            return false;
        }
        setHeader(static_cast<int32_t>(slotCount), static_cast<int32_t>(slotSize));
        std::memset(base + ring::statisticsOffset, 0xFF, ring::headerSize - ring::statisticsOffset);
        return true;
    }

    void setHeader(int32_t count, int32_t size) {
        std::memcpy(base + ring::slotCountOffset, &count, 4);
        std::memcpy(base + ring::slotSizeOffset, &size, 4);
    }

    std::string notifyText() const { return ring::notifyText(mappingSize, mappingName); }
    const std::string& name() const { return mappingName; }

    // One slot of `kind` with `bytes` from offset 1; false when no slot came free.
    bool writeSlot(uint8_t kind, const std::string& bytes) {
        if (freeSlots->acquire(1, boundedWaitMs)) return false;
        uint8_t* slot = base + ring::headerSize + static_cast<size_t>(next) * slotSize;
        slot[0] = kind;
        std::memcpy(slot + 1, bytes.data(),
                    std::min<size_t>(bytes.size(), slotSize - ring::slotOverhead));
        filledSlots->release(1);
        next = next + 1 == slotCount ? 0 : next + 1;
        return true;
    }
    bool writeRecord(const std::string& bytes) { return writeSlot(ring::slotKindRecord, bytes); }
    bool writeEnd() { return writeSlot(ring::slotKindEnd, std::string()); }

    int64_t statistic(ring::Statistic s) const { return ring::readStatistic(base, s); }

    void close() {
        if (freeSlots) {
            freeSlots->removeNames();
            freeSlots->close();
        }
        if (filledSlots) {
            filledSlots->removeNames();
            filledSlots->close();
        }
        freeSlots.reset();
        filledSlots.reset();
        mapping.removeName();
        mapping.close();
        base = nullptr;
    }

    uint32_t mappingSize = 0;
    uint32_t slotSize = 0;
    uint32_t slotCount = 0;

private:
    std::string mappingName;
    platform::SharedMapping mapping;
    uint8_t* base = nullptr;
    std::unique_ptr<CrossProcessCounter> freeSlots;
    std::unique_ptr<CrossProcessCounter> filledSlots;
    uint32_t next = 0;
};

}  // namespace companiontest
