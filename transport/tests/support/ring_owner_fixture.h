#pragma once
// The writer's side of a ring between two processes: the mapping and both
// counters made as the writer makes them, and a handle on the process at the
// other end, which each test starts itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/os.h"
#include "platform/tests/support/named_objects_fixture.h"
#include "platform/tests/support/testkit.h"
#include "transport/cross_process_counter.h"
#include "transport/shared_ring_layout.h"

namespace testkit {

class RingOwnerTest : public NamedObjectsTest {
protected:
    // The ring for records of that size, its header as the writer leaves it
    // (statistics all 0xFF, so that a field nobody wrote stands out); false,
    // with the reason as a test failure, when it cannot be made.
    bool createRing(int32_t recordSize) {
        geometry = ring::computeGeometry(recordSize, 1);
        if (!geometry.valid) {
            ADD_FAILURE() << "no ring for records of " << recordSize << " bytes";
            return false;
        }
        std::string error;
        if (!mapping.open(mappingName(), geometry.mappingSize, platform::OpenMode::createNew,
                          &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        base = static_cast<uint8_t*>(mapping.mapView(&error));
        if (base == nullptr) {
            ADD_FAILURE() << error;
            return false;
        }
        freeSlots = std::make_unique<CrossProcessCounter>(counterBlockAt(ring::freeCounterOffset),
                                                          ring::freeCounterBaseName(mappingName()),
                                                          geometry.initialFree);
        filledSlots =
            std::make_unique<CrossProcessCounter>(counterBlockAt(ring::filledCounterOffset),
                                                  ring::filledCounterBaseName(mappingName()), 0);
        if (!freeSlots->isValid() || !filledSlots->isValid()) {
            ADD_FAILURE() << freeSlots->errorText() << filledSlots->errorText();
            return false;
        }
        const int32_t n = static_cast<int32_t>(geometry.slotCount);
        const int32_t s = static_cast<int32_t>(geometry.slotSize);
        std::memcpy(base + ring::slotCountOffset, &n, 4);
        std::memcpy(base + ring::slotSizeOffset, &s, 4);
        std::memset(base + ring::statisticsOffset, 0xFF, ring::headerSize - ring::statisticsOffset);
        return true;
    }

    // Starts this test program again as the peer, with the helper's name and
    // its arguments, and keeps a handle on it.
    bool startPeer(const std::vector<std::string>& args) {
        std::string error;
        if (!startSelf(args, true, &peer, &error) || !peerHandle.openPid(peer.pid, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        return true;
    }

    // A free slot, or false once the peer has ended and none will come.
    bool acquireFreeSlot() {
        while (freeSlots->acquire(1, 100)) {
            if (!peerHandle.isAlive()) return false;
        }
        return true;
    }

    uint8_t* slot(uint32_t k) const {
        return base + ring::headerSize + uint64_t{k} * geometry.slotSize;
    }

    CounterBlock* counterBlockAt(uint32_t offset) const {
        return reinterpret_cast<CounterBlock*>(base + offset);
    }

    void TearDown() override {
        killChild(&peer);
        peerHandle.close();
        for (auto* counter : {freeSlots.get(), filledSlots.get()}) {
            if (counter == nullptr) continue;
            counter->removeNames();
            counter->close();
        }
        mapping.removeName();
        mapping.close();
        NamedObjectsTest::TearDown();
    }

    ring::Geometry geometry{};
    platform::SharedMapping mapping;
    uint8_t* base = nullptr;
    std::unique_ptr<CrossProcessCounter> freeSlots;
    std::unique_ptr<CrossProcessCounter> filledSlots;
    Child peer;
    platform::ProcessHandle peerHandle;
};

}  // namespace testkit
