#include "platform/Files.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace platform;

TEST(Files, ReplaceKeepsPermissionsAndLinks) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX permissions and links";
#endif
    const test::TemporaryFolder folder;
    const fs::path file = folder.write("real.yml", "old");
    const auto permissions = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(file, permissions);
    fs::create_symlink(file, folder.path() / "link.yml");

    replaceFile(folder.path() / "link.yml", "new");

    EXPECT_EQ(readFile(file), "new");
    EXPECT_EQ(fs::status(file).permissions(), permissions);
    EXPECT_TRUE(fs::is_symlink(folder.path() / "link.yml"));
}

TEST(Files, ReplaceThatFailsHalfWayLeavesOnlyTheOldFile) {
    if (!test::FullDisk::SUPPORTED)
        GTEST_SKIP() << "no way here to fill the disk of one process";
    const test::TemporaryFolder folder;
    const fs::path file = folder.write("a.yml", "old");
    {
        const test::FullDisk disk(10);
        EXPECT_THROW(replaceFile(file, std::string(100, 'x')), std::system_error);
    }
    EXPECT_EQ(readFile(file), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}), 1);
}

TEST(Files, ReadTellsAnEmptyFileFromAnUnreadableOne) {
    const test::TemporaryFolder folder;
    EXPECT_EQ(readFile(folder.write("empty", "")), "");
    EXPECT_THROW(readFile(folder.path() / "missing"), std::system_error);
    EXPECT_THROW(readFile(folder.path()), std::system_error);
}

TEST(Files, AbsolutePathDropsSpareSeparatorsOnly) {
#ifdef _WIN32
    EXPECT_EQ(absolutePath("/a//b/../c/").string(), fs::current_path().root_name().string() + R"(\a\b\..\c)");
    EXPECT_EQ(absolutePath(R"(C:\a\\b/c\)").string(), R"(C:\a\b\c)");
#else
    EXPECT_EQ(absolutePath("/a//b/../c/").string(), "/a/b/../c");
#endif
    EXPECT_EQ(absolutePath("").string(), fs::current_path().string());
    EXPECT_EQ(absolutePath("x").string(), (fs::current_path() / "x").string());
}
