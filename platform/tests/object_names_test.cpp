#include "platform/object_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ObjectNamesTest, NativeNames) {
    struct Row {
        std::string name;
        std::string native;  // empty: no native form
    };
    const Row rows[] = {
#ifdef _WIN32
        {"BrevantoTeradata_17_0", "BrevantoTeradata_17_0"},
        {"Global\\S_BrevantoTeradata_17_0_Event", "Global\\S_BrevantoTeradata_17_0_Event"},
        {"Global\\D_BrevantoTeradata_17_0_Mut", "Global\\D_BrevantoTeradata_17_0_Mut"},
#else
        {"BrevantoTeradata_17_0", "/BrevantoTeradata_17_0"},
        {"Global\\S_BrevantoTeradata_17_0_Event", "/Global.S_BrevantoTeradata_17_0_Event"},
        {"Global\\D_BrevantoTeradata_17_0_Mut", "/Global.D_BrevantoTeradata_17_0_Mut"},
        {"a\\b\\c", "/a.b.c"},
        {std::string(251, 'x'), "/" + std::string(251, 'x')},
        {std::string(252, 'x'), ""},
        {"Brevanto/Teradata", ""},
        {"/BrevantoTeradata", ""},
#endif
        {"", ""},
        {std::string("Brevanto\0Teradata", 17), ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(platform::nativeObjectName(row.name), row.native) << row.name;
    }
}

}  // namespace
