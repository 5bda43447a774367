// What a run that was killed together with its janitor leaves behind is
// removed by the next ring that is made; a ring whose maker still holds it is
// never touched. (Where names go with their last handle, nothing is ever
// left, and the sweep finds nothing.)
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "platform/leftover_names.h"
#include "platform/object_names.h"
#include "platform/process_handle.h"
#include "platform/shared_mapping.h"
#include "platform/tests/support/named_objects_fixture.h"
#include "transport/ring_reader.h"
#include "transport/ring_writer.h"

namespace {

class AbandonedRings : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_EQ(testkit::leftoverNamedObjects(fragment), std::vector<std::string>{})
            << "named objects left behind";
    }
    // Only names of the form a ring is made with are ever swept, so these
    // tests use that form: a number of this process and test, then `which`.
    std::string name(int which) const { return ring::mappingName(ownNumber, which); }
    const uint64_t ownNumber = uniqueNumber();
    const std::string fragment = "_" + std::to_string(ownNumber) + "_";
    const ring::Geometry geometry = ring::computeGeometry(31, 1);

private:
    static uint64_t uniqueNumber() {
        static uint64_t tests = 0;
        return static_cast<uint64_t>(platform::currentProcessId()) * 1000000 + 990000 + ++tests;
    }
};

// The header's geometry fields as a maker writes them last: slot count at
// byte 152, slot size at byte 156, little-endian.
void writeGeometry(uint8_t* base, const ring::Geometry& geometry) {
    for (const auto& [offset, value] :
         {std::pair{152u, geometry.slotCount}, std::pair{156u, geometry.slotSize}}) {
        for (int i = 0; i < 4; ++i) base[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// A ring whose maker ended without removing anything: its handles are gone,
// its names stay. Without `withHeader`, its maker ended before it wrote the
// header.
void leaveBehind(const std::string& mappingName, const ring::Geometry& geometry,
                 bool withHeader = true) {
    platform::SharedMapping mapping;
    ASSERT_TRUE(
        mapping.open(mappingName, geometry.mappingSize, platform::OpenMode::createNew, nullptr));
    auto* base = static_cast<uint8_t*>(mapping.mapView(nullptr));
    ASSERT_NE(base, nullptr);
    if (withHeader) writeGeometry(base, geometry);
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
    ASSERT_EQ(live.create(name(1), geometry, &error), ring::CreateStep::made) << error;
    leaveBehind(name(2), geometry);
    leaveBehind(name(3), geometry);

    ring::RingWriter next;
    ASSERT_EQ(next.create(name(4), geometry, &error), ring::CreateStep::made) << error;
    // Each sweep looks at up to eight names picked from all there are: where
    // other programs' rings crowd /dev/shm, the sweeps of the next few loads
    // (which these stand for) find the two among them.
    for (int sweep = 0; sweep < 40 && !(testkit::leftoverNamedObjects(name(2)).empty() &&
                                        testkit::leftoverNamedObjects(name(3)).empty());
         ++sweep)
        ring::removeAbandonedRings();
    for (const int gone : {2, 3})
        EXPECT_EQ(testkit::leftoverNamedObjects(name(gone)), std::vector<std::string>{});
    // The live ring is whole: a reader opens all of it.
    ring::RingReader reader;
    EXPECT_TRUE(reader.open(name(1), geometry.mappingSize, &error)) << error;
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
        ASSERT_TRUE(
            maker.open(name(5), geometry.mappingSize, platform::OpenMode::createNew, nullptr));
        auto* base = static_cast<uint8_t*>(maker.mapView(nullptr));
        ASSERT_NE(base, nullptr);
        writeGeometry(base, geometry);
        ASSERT_TRUE(
            user.open(name(5), geometry.mappingSize, platform::OpenMode::openExisting, nullptr));
        if (mapped) {
            ASSERT_NE(user.mapView(nullptr), nullptr);
        }
        maker.close();  // its lock goes, its name stays
        ring::removeAbandonedRings();
        platform::SharedMapping again;
        EXPECT_TRUE(
            again.open(name(5), geometry.mappingSize, platform::OpenMode::openExisting, nullptr));
        again.close();
        user.removeName();
        user.close();
    }
}

// Only a mapping of a ring's exact name whose size its header accounts for
// is a ring: anything else may be somebody else's, and stays.
TEST_F(AbandonedRings, WhatIsNotARingStays) {
    const std::string lookAlike = name(6) + "x";
    leaveBehind(lookAlike, geometry);
    leaveBehind(name(7), geometry, false);
    if (testkit::leftoverNamedObjects(fragment).empty())
        GTEST_SKIP() << "names go with their last handle here";
    ring::removeAbandonedRings();
    for (const std::string& kept : {lookAlike, name(7)}) {
        platform::SharedMapping again;
        EXPECT_TRUE(
            again.open(kept, geometry.mappingSize, platform::OpenMode::openExisting, nullptr))
            << kept;
        again.removeName();
        again.close();
        for (const std::string& counter :
             {ring::freeCounterBaseName(kept), ring::filledCounterBaseName(kept)}) {
            for (const char* suffix : {"_Event", "_Mut"})
                platform::removeLeftoverSemaphoreName(counter + suffix);
        }
    }
}

// A maker's mark as the name carries it: "<pid>-<start>".
std::string ownMark() { return platform::makerMark(); }
// No process ever has the largest id the kernel hands out, or more.
std::string markOfNoProcess() { return std::to_string(std::numeric_limits<int32_t>::max()) + "-1"; }
// This process's id, as if it were used again by a process of a later start.
std::string markOfAReusedId() {
    const std::string mark = platform::makerMark();
    const size_t dash = mark.find('-');
    return mark.substr(0, dash) + "-" + std::to_string(std::stoull(mark.substr(dash + 1)) + 1);
}

struct MakerCase {
    const char* what;
    std::string (*mark)();
    bool withHeader;  // else the maker ended before it wrote the header
    bool goes;
};

void PrintTo(const MakerCase& c, std::ostream* os) { *os << c.what; }

class MarkedMaker : public AbandonedRings, public ::testing::WithParamInterface<MakerCase> {};

// A ring's name says who made it: one whose maker has ended goes with its
// counters however far its making got, and one whose maker runs stays while
// its header does not account for it (it may be being made).
TEST_P(MarkedMaker, DecidesWhetherARingWithoutItsHeaderGoes) {
    if (platform::makerMark().empty()) GTEST_SKIP() << "names go with their last handle here";
    const MakerCase& c = GetParam();
    const std::string ring = "BrevantoTeradata_" + std::to_string(ownNumber) + "_200_" + c.mark();
    leaveBehind(ring, geometry, c.withHeader);
    // Other loads' sweeps may take it too; a few sweeps here, each of which
    // looks at up to eight names, find it among whatever else lies there.
    for (int sweep = 0; sweep < 40 && !testkit::leftoverNamedObjects(ring).empty(); ++sweep)
        ring::removeAbandonedRings();
    EXPECT_EQ(testkit::leftoverNamedObjects(ring).empty(), c.goes)
        << testkit::leftoverNamedObjects(ring).size() << " names left";
    if (!c.goes) {
        platform::SharedMapping again;
        EXPECT_TRUE(
            again.open(ring, geometry.mappingSize, platform::OpenMode::openExisting, nullptr));
        again.removeName();
        again.close();
        for (const std::string& counter :
             {ring::freeCounterBaseName(ring), ring::filledCounterBaseName(ring)}) {
            for (const char* suffix : {"_Event", "_Mut"})
                platform::removeLeftoverSemaphoreName(counter + suffix);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Makers, MarkedMaker,
    ::testing::Values(MakerCase{"GoneBeforeTheHeader", markOfNoProcess, false, true},
                      MakerCase{"GoneAfterTheHeader", markOfNoProcess, true, true},
                      MakerCase{"ItsIdUsedAgain", markOfAReusedId, false, true},
                      MakerCase{"StillRunning", ownMark, false, false}),
    [](const ::testing::TestParamInfo<MakerCase>& info) { return info.param.what; });

// The names of this test's rings only, for a sweep of them alone: other
// processes on the machine may sweep /dev/shm meanwhile.
std::string sweptFragment;
bool isThisTestsRing(const std::string& name) {
    return name.rfind("BrevantoTeradata_", 0) == 0 && name.find(sweptFragment) != std::string::npos;
}
bool anyHeader(const uint8_t*, uint64_t) { return true; }

// However many are left, one sweep examines only a few of them; the rest go
// with the next sweeps.
TEST_F(AbandonedRings, ASweepLooksAtAFewAndLeavesTheRestForLater) {
    constexpr int left = 20;
    for (int i = 0; i < left; ++i) leaveBehind(name(100 + i), geometry);
    if (testkit::leftoverNamedObjects(fragment).empty())
        GTEST_SKIP() << "names go with their last handle here";
    sweptFragment = fragment;
    EXPECT_EQ(platform::abandonedMappingNames({isThisTestsRing, 224, anyHeader, 5, nullptr}).size(),
              5u);
    // Loads of other tests sweep the same folder meanwhile and may take some
    // of these rings: a larger bound finds every one still there, which is
    // more than the smaller one let through.
    const size_t found =
        platform::abandonedMappingNames({isThisTestsRing, 224, anyHeader, 50, nullptr}).size();
    EXPECT_GT(found, 5u);
    EXPECT_LE(found, static_cast<size_t>(left));
    for (int sweep = 0; sweep < 40 && !testkit::leftoverNamedObjects(fragment).empty(); ++sweep)
        ring::removeAbandonedRings();
}

}  // namespace
