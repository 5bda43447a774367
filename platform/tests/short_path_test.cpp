#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/program_paths.h"
#include "platform/tests/support/testkit.h"

namespace {

namespace fs = std::filesystem;

TEST(ShortPathTest, APathWithBlanksNamesTheSameFile) {
    testkit::TempDir temp;
    ASSERT_TRUE(temp.ok());
    const fs::path dir = fs::u8path(temp.path()) / "dir with blanks";
    ASSERT_TRUE(fs::create_directory(dir));
    std::ofstream(dir / "Brevanto Teradata.dll") << "x";

    for (const fs::path& p : {dir, dir / "Brevanto Teradata.dll"}) {
        const std::string shortPath = platform::toShortPath(p.u8string());
        ASSERT_FALSE(shortPath.empty()) << p;
        EXPECT_TRUE(fs::equivalent(fs::u8path(shortPath), p)) << shortPath;
#ifdef _WIN32
        EXPECT_EQ(shortPath.find(' '), std::string::npos) << shortPath;
#else
        EXPECT_EQ(shortPath, p.u8string());
#endif
    }
}

TEST(ShortPathTest, AMissingPathHasNoShortForm) {
    testkit::TempDir temp;
    ASSERT_TRUE(temp.ok());
    const std::string missing = (fs::u8path(temp.path()) / "not here").u8string();
#ifdef _WIN32
    EXPECT_EQ(platform::toShortPath(missing), "");
#else
    EXPECT_EQ(platform::toShortPath(missing), missing);
#endif
}

}  // namespace
