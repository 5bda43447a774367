// What every named object shares, run against the mapping, the event and the
// semaphore alike: creation refuses an existing name, opening needs one,
// openAndUnlink takes the name away, and close/removeName are safe twice.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "platform/named_event.h"
#include "platform/named_semaphore.h"
#include "platform/object_names.h"
#include "platform/shared_mapping.h"
#include "platform/tests/support/named_objects_fixture.h"

namespace {

using platform::OpenMode;

struct MappingKind {
    using Object = platform::SharedMapping;
    static bool open(Object& o, const std::string& name, OpenMode mode, std::string* error) {
        return o.open(name, 4096, mode, error);
    }
    static std::string suffix() { return ""; }
    static std::string posixFile(const std::string& native) { return "/dev/shm" + native; }
};

struct EventKind {
    using Object = platform::NamedEvent;
    static bool open(Object& o, const std::string& name, OpenMode mode, std::string* error) {
        return o.open(name, mode, error);
    }
    static std::string suffix() { return "_Event"; }
    static std::string posixFile(const std::string& native) {
        return "/dev/shm/sem." + native.substr(1);
    }
};

struct SemaphoreKind {
    using Object = platform::NamedSemaphore;
    static bool open(Object& o, const std::string& name, OpenMode mode, std::string* error) {
        return o.open(name, mode, 0, 10, error);
    }
    static std::string suffix() { return "_Mut"; }
    static std::string posixFile(const std::string& native) {
        return "/dev/shm/sem." + native.substr(1);
    }
};

template <typename Kind>
class NamedObjectTest : public testkit::NamedObjectsTest {
protected:
    using Object = typename Kind::Object;
    std::string name() const {
        // The mapping carries no namespace prefix; the counters' objects do.
        return Kind::suffix().empty() ? mappingName() : counterBase() + Kind::suffix();
    }
    bool open(Object& o, OpenMode mode, std::string* error = nullptr) {
        return Kind::open(o, name(), mode, error);
    }
};

using Kinds = ::testing::Types<MappingKind, EventKind, SemaphoreKind>;
TYPED_TEST_SUITE(NamedObjectTest, Kinds);

TYPED_TEST(NamedObjectTest, CreatedObjectOpensByName) {
    typename TestFixture::Object creator, opener;
    std::string error;
    ASSERT_TRUE(this->open(creator, OpenMode::createNew, &error)) << error;
    EXPECT_TRUE(creator.isOpen());
    ASSERT_TRUE(this->open(opener, OpenMode::openExisting, &error)) << error;
    EXPECT_TRUE(opener.isOpen());
    creator.removeName();
}

TYPED_TEST(NamedObjectTest, CreationRefusesAnExistingName) {
    typename TestFixture::Object first, second, third;
    ASSERT_TRUE(this->open(first, OpenMode::createNew));
    std::string error;
    EXPECT_FALSE(this->open(second, OpenMode::createNew, &error));
    EXPECT_FALSE(second.isOpen());
    EXPECT_FALSE(error.empty());
    // The refused object never owned the name, so it cannot take it away.
    second.removeName();
    EXPECT_TRUE(this->open(third, OpenMode::openExisting, &error)) << error;
    first.removeName();
}

TYPED_TEST(NamedObjectTest, OpeningAMissingNameFails) {
    for (const OpenMode mode : {OpenMode::openExisting, OpenMode::openAndUnlink}) {
        typename TestFixture::Object object;
        std::string error;
        EXPECT_FALSE(this->open(object, mode, &error));
        EXPECT_FALSE(object.isOpen());
        EXPECT_FALSE(error.empty());
    }
}

TYPED_TEST(NamedObjectTest, OpenAndUnlinkKeepsTheObjectButNotItsName) {
    typename TestFixture::Object creator, reader, late;
    std::string error;
    ASSERT_TRUE(this->open(creator, OpenMode::createNew));
    ASSERT_TRUE(this->open(reader, OpenMode::openAndUnlink, &error)) << error;
    EXPECT_TRUE(reader.isOpen());
#ifdef _WIN32
    // Windows names live while any handle does.
    EXPECT_TRUE(this->open(late, OpenMode::openExisting));
#else
    EXPECT_FALSE(this->open(late, OpenMode::openExisting));
#endif
    // The creator's removal finds nothing left and does no harm.
    creator.removeName();
}

TYPED_TEST(NamedObjectTest, CloseAndRemoveNameAreSafeTwice) {
    typename TestFixture::Object object, again;
    ASSERT_TRUE(this->open(object, OpenMode::createNew));
    object.removeName();
    object.removeName();
    object.close();
    object.close();
    EXPECT_FALSE(object.isOpen());
    // Name and object are gone: the name can be made anew.
    std::string error;
    EXPECT_TRUE(this->open(again, OpenMode::createNew, &error)) << error;
    again.removeName();
}

TYPED_TEST(NamedObjectTest, AnOpenObjectRefusesASecondOpen) {
    typename TestFixture::Object object;
    ASSERT_TRUE(this->open(object, OpenMode::createNew));
    std::string error;
    EXPECT_FALSE(this->open(object, OpenMode::openExisting, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(object.isOpen());
    object.removeName();
}

TYPED_TEST(NamedObjectTest, MovingHandsOverTheObjectAndItsName) {
    typename TestFixture::Object first;
    ASSERT_TRUE(this->open(first, OpenMode::createNew));
    typename TestFixture::Object second(std::move(first));
    EXPECT_FALSE(first.isOpen());
    EXPECT_TRUE(second.isOpen());
    first.removeName();  // owns no name any more

    typename TestFixture::Object third;
    third = std::move(second);
    EXPECT_FALSE(second.isOpen());
    EXPECT_TRUE(third.isOpen());
    typename TestFixture::Object probe;
    EXPECT_TRUE(this->open(probe, OpenMode::openExisting));
    third.removeName();
}

TYPED_TEST(NamedObjectTest, NamesWithoutANativeFormFailCleanly) {
    const std::string names[] = {
        "",
        std::string("BrevantoTeradata_1\0_0", 21),
#ifndef _WIN32
        "Brevanto/Teradata_1_0",
        std::string(252, 'x'),
#endif
    };
    for (const auto& name : names) {
        typename TestFixture::Object object;
        std::string error;
        EXPECT_FALSE(TypeParam::open(object, name, OpenMode::createNew, &error));
        EXPECT_FALSE(object.isOpen());
        EXPECT_NE(error.find("nativeObjectName"), std::string::npos) << error;
    }
}

#ifndef _WIN32
TYPED_TEST(NamedObjectTest, OnlyTheOwnerMayUseIt) {
    typename TestFixture::Object object;
    ASSERT_TRUE(this->open(object, OpenMode::createNew));
    const auto file = TypeParam::posixFile(platform::nativeObjectName(this->name()));
    const auto perms = std::filesystem::status(file).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << file;
    object.removeName();
}
#endif

}  // namespace
