#pragma once
// A test that makes named objects: each gets names of its own, and no object
// of those names may be left on the system when it ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tests/support/testkit.h"

namespace testkit {

class NamedObjectsTest : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_EQ(leftoverNamedObjects(token), std::vector<std::string>{})
            << "named objects left behind";
    }

    std::string mappingName() const { return "BrevantoTeradata_" + token; }
    std::string counterBase(char kind = 'S') const {
        return std::string("Global\\") + kind + "_" + mappingName();
    }

    const std::string token = uniqueToken();
};

}  // namespace testkit
