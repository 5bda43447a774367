// What a run that was killed together with its janitor leaves behind is
// removed by the next ring that is made; a ring whose maker still holds it is
// never touched. (Where names go with their last handle, nothing is ever
// left, and the sweep finds nothing.)
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/tests/support/named_objects_fixture.h"
#include "transport/ring_reader.h"
#include "transport/ring_writer.h"

namespace {

class AbandonedRings : public testkit::NamedObjectsTest {
protected:
    std::string name(const char* which) const { return mappingName() + which; }
    const ring::Geometry geometry = ring::computeGeometry(31, 1);
};

// A ring whose maker ended without removing anything: its handles are gone,
// its names stay.
void leaveBehind(const std::string& mappingName, const ring::Geometry& geometry) {
    platform::SharedMapping mapping;
    ASSERT_TRUE(mapping.open(mappingName, geometry.mappingSize, platform::OpenMode::createNew,
                             nullptr));
    auto* base = static_cast<uint8_t*>(mapping.mapView(nullptr));
    ASSERT_NE(base, nullptr);
    for (const auto& [offset, counterName] :
         {std::pair{ring::freeCounterOffset, ring::freeCounterBaseName(mappingName)},
          std::pair{ring::filledCounterOffset, ring::filledCounterBaseName(mappingName)}}) {
        CrossProcessCounter counter = CrossProcessCounter::create(
            reinterpret_cast<CounterBlock*>(base + offset), counterName, 1);
        ASSERT_TRUE(counter.isValid()) << counter.errorText();
    }
}

TEST_F(AbandonedRings, TheNextRingRemovesThemAndSparesTheLiveOnes) {
    ring::RingWriter live;
    std::string error;
    ASSERT_EQ(live.create(name("a"), geometry, &error), ring::CreateStep::made) << error;
    leaveBehind(name("b"), geometry);
    leaveBehind(name("c"), geometry);

    ring::RingWriter next;
    ASSERT_EQ(next.create(name("d"), geometry, &error), ring::CreateStep::made) << error;
    for (const char* gone : {"b", "c"})
        EXPECT_EQ(testkit::leftoverNamedObjects(name(gone)), std::vector<std::string>{});
    // The live ring is whole: a reader opens all of it.
    ring::RingReader reader;
    EXPECT_TRUE(reader.open(name("a"), geometry.mappingSize, &error)) << error;
    reader.close();
    live.close();
    next.close();
}

// A maker that takes no lock (an older build) still has its mapping open or
// mapped.
TEST_F(AbandonedRings, AMappingThatSomeoneHoldsOrMapsStays) {
    for (const bool mapped : {false, true}) {
        SCOPED_TRACE(mapped ? "mapped" : "open");
        platform::SharedMapping maker, user;
        ASSERT_TRUE(maker.open(name("m"), geometry.mappingSize, platform::OpenMode::createNew, nullptr));
        ASSERT_TRUE(user.open(name("m"), geometry.mappingSize, platform::OpenMode::openExisting, nullptr));
        if (mapped) {
            ASSERT_NE(user.mapView(nullptr), nullptr);
        }
        maker.close();  // its lock goes, its name stays
        ring::removeAbandonedRings();
        platform::SharedMapping again;
        EXPECT_TRUE(again.open(name("m"), geometry.mappingSize, platform::OpenMode::openExisting, nullptr));
        again.close();
        user.removeName();
        user.close();
    }
}

}  // namespace
