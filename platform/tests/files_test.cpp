#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/tests/support/testkit.h"

namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().u8string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SameFileTest, OneFileByAnyNameAndNothingElse) {
    testkit::TempDir temp;
    ASSERT_TRUE(temp.ok());
    const fs::path dir = fs::u8path(temp.path());
    std::ofstream(dir / "a.csv") << "a";
    std::ofstream(dir / "b.csv") << "a";
    fs::create_hard_link(dir / "a.csv", dir / "link.csv");
    fs::create_directory(dir / "sub");
    const struct {
        const char* name;
        fs::path first;
        fs::path second;
        bool same;
    } cases[] = {
        {"the same path", dir / "a.csv", dir / "a.csv", true},
        {"another spelling", dir / "a.csv", dir / "sub" / ".." / "a.csv", true},
        {"a hard link", dir / "a.csv", dir / "link.csv", true},
        {"another file with the same bytes", dir / "a.csv", dir / "b.csv", false},
        {"a file that does not exist", dir / "a.csv", dir / "missing.csv", false},
        {"neither exists", dir / "x.csv", dir / "x.csv", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::sameFile(c.first.u8string(), c.second.u8string()), c.same) << c.name;
}

TEST(StreamTargetTest, DevicesAreStreamTargetsFilesAndFoldersAreNot) {
    testkit::TempDir temp;
    ASSERT_TRUE(temp.ok());
    const fs::path dir = fs::u8path(temp.path());
    std::ofstream(dir / "a.csv") << "a";
#ifdef _WIN32
    const std::string device = "NUL";
#else
    const std::string device = "/dev/null";
#endif
    EXPECT_TRUE(platform::isStreamTarget(device));
    EXPECT_FALSE(platform::isStreamTarget((dir / "a.csv").u8string()));
    EXPECT_FALSE(platform::isStreamTarget(dir.u8string()));
    EXPECT_FALSE(platform::isStreamTarget((dir / "missing.csv").u8string()));
}

TEST(ReplacementFileTest, CommitReplacesTheFileWholeAndCloseLeavesItAsItWas) {
    testkit::TempDir temp;
    ASSERT_TRUE(temp.ok());
    const fs::path dir = fs::u8path(temp.path());
    const fs::path target = dir / "out.csv";
    std::ofstream(target, std::ios::binary) << "earlier\n";
    std::string error;

    {
        platform::ReplacementFile file;
        ASSERT_TRUE(file.create(target.u8string(), &error)) << error;
        ASSERT_TRUE(file.write("half", 4, &error)) << error;
        EXPECT_EQ(contents(target), "earlier\n") << "nothing shows before commit";
        file.close();
        EXPECT_FALSE(file.isOpen());
        file.close();  // a second close releases nothing
    }
    EXPECT_EQ(contents(target), "earlier\n");
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"out.csv"}) << "no file is left behind";

    {
        platform::ReplacementFile file;
        ASSERT_TRUE(file.create(target.u8string(), &error)) << error;
        ASSERT_TRUE(file.write("new\n", 4, &error)) << error;
        ASSERT_TRUE(file.write("rows\n", 5, &error)) << error;
        ASSERT_TRUE(file.commit(&error)) << error;
        EXPECT_FALSE(file.isOpen());
    }
    EXPECT_EQ(contents(target), "new\nrows\n");
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"out.csv"});

    // A new file where there was none.
    platform::ReplacementFile fresh;
    ASSERT_TRUE(fresh.create((dir / "fresh.csv").u8string(), &error)) << error;
    ASSERT_TRUE(fresh.commit(&error)) << error;
    EXPECT_TRUE(fs::exists(dir / "fresh.csv"));
    EXPECT_EQ(contents(dir / "fresh.csv"), "");
}

TEST(ReplacementFileTest, FailuresNameTheCall) {
    testkit::TempDir temp;
    ASSERT_TRUE(temp.ok());
    const fs::path dir = fs::u8path(temp.path());
    platform::ReplacementFile file;
    std::string error;
    EXPECT_FALSE(file.create((dir / "missing" / "out.csv").u8string(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(file.isOpen());
    error.clear();
    EXPECT_FALSE(file.write("x", 1, &error));
    EXPECT_NE(error.find("not open"), std::string::npos) << error;
    EXPECT_FALSE(file.commit(&error));
}

}  // namespace
