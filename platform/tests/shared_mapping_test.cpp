#include "platform/shared_mapping.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/object_names.h"
#include "platform/tests/support/named_objects_fixture.h"

namespace {

using platform::OpenMode;
using platform::SharedMapping;

class SharedMappingTest : public testkit::NamedObjectsTest {};

TEST_F(SharedMappingTest, NewMappingIsZeroFilledAndSharedBetweenHandles) {
    SharedMapping creator, reader;
    std::string error;
    ASSERT_TRUE(creator.open(mappingName(), 10000, OpenMode::createNew, &error)) << error;
    auto* a = static_cast<uint8_t*>(creator.mapView(&error));
    ASSERT_NE(a, nullptr) << error;
    EXPECT_EQ(creator.size(), 10000u);
    EXPECT_EQ(creator.view(), a);
    for (uint32_t i = 0; i < 10000; ++i) ASSERT_EQ(a[i], 0) << i;

    ASSERT_TRUE(reader.open(mappingName(), 10000, OpenMode::openAndUnlink, &error)) << error;
    auto* b = static_cast<uint8_t*>(reader.mapView(&error));
    ASSERT_NE(b, nullptr) << error;
    a[9999] = 0x5A;
    EXPECT_EQ(b[9999], 0x5A);
    b[0] = 0xA5;
    EXPECT_EQ(a[0], 0xA5);
    creator.removeName();
}

TEST_F(SharedMappingTest, OpeningNeedsAtLeastTheAskedBytes) {
    SharedMapping creator, tooBig, smaller;
    ASSERT_TRUE(creator.open(mappingName(), 8192, OpenMode::createNew, nullptr));
    std::string error;
    EXPECT_FALSE(tooBig.open(mappingName(), 3 * 8192, OpenMode::openExisting, &error));
    EXPECT_FALSE(tooBig.isOpen());
    EXPECT_FALSE(error.empty());
    ASSERT_TRUE(smaller.open(mappingName(), 100, OpenMode::openExisting, &error)) << error;
    EXPECT_EQ(smaller.size(), 100u);
    EXPECT_NE(smaller.mapView(&error), nullptr) << error;
    creator.removeName();
}

TEST_F(SharedMappingTest, ZeroBytesAreRefused) {
    SharedMapping mapping;
    std::string error;
    EXPECT_FALSE(mapping.open(mappingName(), 0, OpenMode::createNew, &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(SharedMappingTest, AClosedMappingHasNoView) {
    SharedMapping mapping;
    std::string error;
    EXPECT_EQ(mapping.mapView(&error), nullptr);
    EXPECT_FALSE(error.empty());
    mapping.unmapView();
    EXPECT_EQ(mapping.view(), nullptr);
}

TEST_F(SharedMappingTest, UnmappedBytesStayInTheMapping) {
    SharedMapping mapping;
    std::string error;
    ASSERT_TRUE(mapping.open(mappingName(), 4096, OpenMode::createNew, &error)) << error;
    auto* view = static_cast<uint8_t*>(mapping.mapView(&error));
    ASSERT_NE(view, nullptr);
    std::memcpy(view + 100, "ring", 4);
    mapping.unmapView();
    EXPECT_EQ(mapping.view(), nullptr);
    view = static_cast<uint8_t*>(mapping.mapView(&error));
    ASSERT_NE(view, nullptr) << error;
    EXPECT_EQ(std::memcmp(view + 100, "ring", 4), 0);
    mapping.close();
    EXPECT_EQ(mapping.view(), nullptr);
    EXPECT_EQ(mapping.size(), 0u);
    // close leaves the name; removal still works after it.
    mapping.removeName();
}

}  // namespace
