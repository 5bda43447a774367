// Every step of making and of opening a ring that can fail, failed through
// the OS layer's seam: the step is named, the message says which call failed,
// and nothing that was made before the failing step is left behind.
#include <gtest/gtest.h>

#include <string>

#include "platform/fault_injection.h"
#include "platform/named_event.h"
#include "platform/named_semaphore.h"
#include "platform/object_names.h"
#include "platform/tests/support/named_objects_fixture.h"
#include "transport/ring_reader.h"
#include "transport/ring_writer.h"

namespace {

using platform::OsCall;
using ring::CreateStep;

class RingFaults : public testkit::NamedObjectsTest {
protected:
    void TearDown() override {
        platform::clearInjectedFailures();
        NamedObjectsTest::TearDown();
    }
    const ring::Geometry geometry = ring::computeGeometry(95, 1);
};

struct CreationCase {
    const char* name;
    OsCall call;
    int skip;  // calls of that kind that still go through
    CreateStep step;
};

void PrintTo(const CreationCase& c, std::ostream* os) { *os << c.name; }

class RingCreationFaults : public RingFaults, public ::testing::WithParamInterface<CreationCase> {};

TEST_P(RingCreationFaults, FailAtTheirStepAndLeaveNothing) {
    const CreationCase& c = GetParam();
    platform::failCallAfter(c.call, c.skip);
    ring::RingWriter writer;
    std::string error;
    EXPECT_EQ(writer.create(mappingName(), geometry, &error), c.step);
    EXPECT_NE(error.find("injected"), std::string::npos) << error;
    EXPECT_FALSE(writer.isOpen());
    EXPECT_EQ(writer.header(), nullptr);
    EXPECT_FALSE(writer.mapping().isOpen());
    EXPECT_FALSE(writer.freeSlots().isValid());
    EXPECT_FALSE(writer.filledSlots().isValid());
    EXPECT_EQ(testkit::leftoverNamedObjects(token), std::vector<std::string>{});
    // Nothing of the failed attempt stands in the way of the next one.
    EXPECT_EQ(writer.create(mappingName(), geometry, &error), CreateStep::made) << error;
    writer.close();
    writer.close();
}

INSTANTIATE_TEST_SUITE_P(
    Steps, RingCreationFaults,
    ::testing::Values(
        CreationCase{"NoMapping", OsCall::createMapping, 0, CreateStep::mapping},
        CreationCase{"NoSpaceForTheMapping", OsCall::reserveMapping, 0, CreateStep::mapping},
        CreationCase{"NoView", OsCall::mapView, 0, CreateStep::view},
        CreationCase{"NoFreeSlotEvent", OsCall::createEvent, 0, CreateStep::freeCounter},
        CreationCase{"NoFreeSlotLockSemaphore", OsCall::createSemaphore, 0,
                     CreateStep::freeCounter},
        CreationCase{"NoFilledSlotEvent", OsCall::createEvent, 1, CreateStep::filledCounter},
        CreationCase{"NoFilledSlotLockSemaphore", OsCall::createSemaphore, 1,
                     CreateStep::filledCounter}),
    [](const ::testing::TestParamInfo<CreationCase>& info) { return info.param.name; });

struct OpeningCase {
    const char* name;
    OsCall call;
    int skip;
};

void PrintTo(const OpeningCase& c, std::ostream* os) { *os << c.name; }

class RingOpeningFaults : public RingFaults, public ::testing::WithParamInterface<OpeningCase> {};

TEST_P(RingOpeningFaults, FailCleanlyAndHoldNothing) {
    const OpeningCase& c = GetParam();
    ring::RingWriter writer;
    std::string error;
    ASSERT_EQ(writer.create(mappingName(), geometry, &error), CreateStep::made) << error;
    platform::failCallAfter(c.call, c.skip);
    ring::RingReader reader;
    EXPECT_FALSE(reader.open(mappingName(), geometry.mappingSize, &error));
    EXPECT_NE(error.find("injected"), std::string::npos) << error;
    EXPECT_FALSE(reader.isOpen());
    EXPECT_EQ(reader.header(), nullptr);
    const uint8_t* slot = nullptr;
    EXPECT_EQ(reader.nextSlot(0, &slot), ring::SlotWait::timedOut);
    reader.doneWithSlot();
    reader.close();
    // The writer's side is unharmed: its slots and its counters still work.
    EXPECT_EQ(writer.takeSlot(0), ring::SlotWait::taken);
    writer.commit(writer.firstSlot());
    writer.close();
}

INSTANTIATE_TEST_SUITE_P(
    Steps, RingOpeningFaults,
    ::testing::Values(OpeningCase{"NoMapping", OsCall::openMapping, 0},
                      OpeningCase{"NoView", OsCall::mapView, 0},
                      OpeningCase{"NoFreeSlotEvent", OsCall::openEvent, 0},
                      OpeningCase{"NoFreeSlotLockSemaphore", OsCall::openSemaphore, 0},
                      OpeningCase{"NoFilledSlotEvent", OsCall::openEvent, 1},
                      OpeningCase{"NoFilledSlotLockSemaphore", OsCall::openSemaphore, 1}),
    [](const ::testing::TestParamInfo<OpeningCase>& info) { return info.param.name; });

TEST_F(RingFaults, AnArmedCallFailsOnceAndOnlyItself) {
    platform::failNextCall(OsCall::createSemaphore);
    platform::NamedEvent event;
    platform::NamedSemaphore first, second;
    std::string error;
    EXPECT_TRUE(event.open(counterBase() + "_Event", platform::OpenMode::createNew, &error))
        << error;
    EXPECT_FALSE(first.open(counterBase() + "_Mut", platform::OpenMode::createNew, 0, 10, &error));
    EXPECT_NE(error.find("injected"), std::string::npos) << error;
    EXPECT_TRUE(second.open(counterBase() + "_Mut", platform::OpenMode::createNew, 0, 10, &error))
        << error;
    event.removeName();
    second.removeName();
}

}  // namespace
