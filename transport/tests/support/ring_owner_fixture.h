#pragma once
// The writer's side of a ring between two processes, made by the ring's
// writing half, and a handle on the process at the other end, which each
// test starts itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/process_handle.h"
#include "platform/tests/support/named_objects_fixture.h"
#include "platform/tests/support/testkit.h"
#include "transport/ring_writer.h"
#include "transport/shared_ring_layout.h"

namespace testkit {

class RingOwnerTest : public NamedObjectsTest {
protected:
    // The ring for records of that size in memoryBufferSize MiB; false, with
    // the reason as a test failure, when it cannot be made.
    bool createRing(int32_t recordSize, int32_t memoryBufferSize = 1) {
        geometry = ring::computeGeometry(recordSize, memoryBufferSize);
        std::string error;
        if (writer.create(mappingName(), geometry, &error) != ring::CreateStep::made) {
            ADD_FAILURE() << "no ring for records of " << recordSize << " bytes: " << error;
            return false;
        }
        base = writer.header();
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
        while (writer.takeSlot(100) == ring::SlotWait::timedOut) {
            if (!peerHandle.isAlive()) return false;
        }
        return true;
    }

    uint8_t* slot(uint32_t k) const { return ring::slotAt(base, geometry.slotSize, k); }

    CounterBlock* counterBlockAt(uint32_t offset) const {
        return reinterpret_cast<CounterBlock*>(base + offset);
    }

    void TearDown() override {
        killChild(&peer);
        peerHandle.close();
        writer.close();
        NamedObjectsTest::TearDown();
    }

    ring::Geometry geometry{};
    ring::RingWriter writer;
    uint8_t* base = nullptr;
    Child peer;
    platform::ProcessHandle peerHandle;
};

}  // namespace testkit
