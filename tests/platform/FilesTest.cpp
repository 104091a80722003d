/*
 * Checks the file helpers on real files in temporary folders: replacing a file without losing its
 * permissions or a link to it, removing what an interrupted replacement left, refusing what is not
 * a regular file, bounded reading and absolute paths. Many checks compare a whole folder listing
 * as well as contents, so a stray temporary file fails them too. Cases that depend on a second
 * user need root, because they hand files to another owner, and are skipped otherwise. The POSIX
 * and Windows parts are chosen at compile time, as links, owners and pipes differ between them.
 */
#include "platform/Files.h"
#include "common/TestSupport.h"
#include "platform/SharedLibrary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using namespace platform;

namespace {

#ifndef _WIN32
/// The user "nobody": another user of the workstation, for a test that runs as root.
constexpr uid_t OTHER_USER = 65534;

// Changing a file's owner to another user takes privileges that root has, so the tests ask this
// before calling giveAway().
bool canGiveAway() {
    return ::geteuid() == 0;
}

// lchown() changes the link itself, where chown() would follow it and give away the target
// instead.
void giveAway(const fs::path& file) {
    ASSERT_EQ(::lchown(file.c_str(), OTHER_USER, OTHER_USER), 0) << file;
}

// Sorted because a directory iterator promises no order, which lets callers compare the full
// listing with a fixed one.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}
#endif

} // namespace

TEST(Files, ReplaceKeepsPermissionsAndLinks) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX permissions and links";
#endif
    const test::TemporaryFolder folder;
    const fs::path file = folder.write("real.yml", "old");
    // Mode 0640: the replaced file must come out with exactly these bits, not with those a newly
    // created file would get.
    const auto permissions = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(file, permissions);
    fs::create_symlink(file, folder.path() / "link.yml");

    replaceFile(folder.path() / "link.yml", "new");

    // The new text must be in the target while the link is still a link. Renaming a new file over
    // the link's own path would fail both checks.
    EXPECT_EQ(readFile(file), "new");
    EXPECT_EQ(fs::status(file).permissions(), permissions);
    EXPECT_TRUE(fs::is_symlink(folder.path() / "link.yml"));
}

TEST(Files, ReplaceWritesThroughALinkOnlyWhenNoOtherUserCanChangeIt) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX permissions and links";
#else
    // One kind of folder holding the link. The first field only labels failures, the two ownership
    // flags call for root, and writtenThrough is the expected outcome.
    struct Case {
        const char* folder;
        fs::perms mode;
        bool folderOfAnother;
        bool linkOfAnother;
        bool writtenThrough;
    };
    // Mode 1777, as /tmp usually has: anyone may add entries, but an entry can be renamed or
    // removed only by its owner, the folder's owner or root. This is why the owner of the link
    // decides the two sticky cases.
    const auto sticky = fs::perms::all | fs::perms::sticky_bit;
    const Case cases[] = {
        {"the user's own", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read, false, false, true},
        {"writable by all", fs::perms::all, false, false, false},
        {"writable by its group", fs::perms::owner_all | fs::perms::group_all, false, false, false},
        {"sticky, the link the user's", sticky, false, false, true},
        {"sticky, the link another's", sticky, false, true, false},
        {"another user's", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read, true, false, false},
        {"another user's, writable by all", fs::perms::all, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // Without root, the cases that need another owner are passed over one by one, and the four
        // others still run.
        if ((c.folderOfAnother || c.linkOfAnother) && !canGiveAway())
            continue;
        const test::TemporaryFolder folder;
        const fs::path file = folder.write("home/secret", "secret");
        // Named like a leftover of the link's target, to see whether the clean-up follows the
        // link.
        const fs::path old = folder.write("home/secret.Ab12Cd", "old");
        // Older than the limit given to the clean-up below, so it is not its age that spares it.
        fs::last_write_time(old, processStartTime() - std::chrono::minutes(1));
        const fs::path shared = folder.path() / "shared";
        fs::create_directory(shared);
        const fs::path link = shared / "application.yml";
        fs::create_symlink(file, link);
        if (c.linkOfAnother)
            giveAway(link);
        if (c.folderOfAnother)
            giveAway(shared);
        fs::permissions(shared, c.mode);

        // Whatever the folder, the clean-up stays beside the link.
        EXPECT_TRUE(removeLeftoversOfReplace(link, processStartTime()).empty());
        EXPECT_EQ(readFile(old), "old");

        if (c.writtenThrough) {
            replaceFile(link, "new");
            EXPECT_EQ(readFile(file), "new");
        } else {
            // A refusal must name the link, and the target must keep its text.
            EXPECT_THAT([&] { replaceFile(link, "new"); },
                        testing::Throws<std::system_error>(testing::Property(
                            &std::system_error::what, testing::HasSubstr(link.string() + ", a link that another"))));
            EXPECT_EQ(readFile(file), "secret");
        }
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(readFile(old), "old");
        // Complete listings show that neither folder gained a temporary file, whether the write
        // went through or was refused.
        EXPECT_EQ(namesIn(folder.path() / "home"), (std::vector<std::string>{"secret", "secret.Ab12Cd"}));
        EXPECT_EQ(namesIn(shared), std::vector<std::string>{"application.yml"});
    }
#endif
}

TEST(Files, LeftoversRemovedAreOnlyTheUsersOwnFilesBesideTheFile) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX owners and links";
#else
    const test::TemporaryFolder folder;
    const auto earlier = processStartTime() - std::chrono::minutes(1);
    const fs::path file = folder.write("a.yml", "a");
    const fs::path outside = folder.write("elsewhere/kept", "kept");
    // This file and the next have the same form of name and the same age, so only the owner tells
    // them apart. The link created below also has a matching name, but leads outside.
    const fs::path own = folder.write("a.yml.Ab12Cd", "x");
    const fs::path others = folder.write("a.yml.Cd34Ef", "x");
    fs::create_symlink(outside, folder.path() / "a.yml.Ef56Gh");
    for (const fs::path& leftover : {own, others})
        fs::last_write_time(leftover, earlier);
    if (!canGiveAway())
        GTEST_SKIP() << "only root may give a file to another user";
    giveAway(others);

    // One path comes back, the user's own leftover. The other user's file and the link both stay,
    // and so does the file the link leads to.
    EXPECT_EQ(removeLeftoversOfReplace(file, processStartTime()), std::vector<fs::path>{own});

    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"a.yml", "a.yml.Cd34Ef", "a.yml.Ef56Gh", "elsewhere"}));
    EXPECT_EQ(readFile(outside), "kept");
#endif
}

TEST(Files, ReplaceThatFailsHalfWayLeavesOnlyTheOldFile) {
    if (!test::FullDisk::SUPPORTED)
        GTEST_SKIP() << "no way here to fill the disk of one process";
    const test::TemporaryFolder folder;
    const fs::path file = folder.write("a.yml", "old");
    {
        // The inner block ends the life of the full disk before the checks read the folder.
        const test::FullDisk disk(10);
        EXPECT_THROW(replaceFile(file, std::string(100, 'x')), std::system_error);
    }
    EXPECT_EQ(readFile(file), "old");
    // A single entry means that the unfinished temporary file is gone as well.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}), 1);
}

TEST(Files, ReadTellsAnEmptyFileFromAnUnreadableOne) {
    const test::TemporaryFolder folder;
    // An empty file is valid content and gives an empty string, so failures have to be exceptions:
    // a caller could not tell the two apart from the returned text.
    EXPECT_EQ(readFile(folder.write("empty", "")), "");
    EXPECT_THROW(readFile(folder.path() / "missing"), std::system_error);
    EXPECT_THROW(readFile(folder.path()), std::system_error);
}

TEST(Files, WhatIsNoFileIsRefusedAtOnceByItsKindAndWhatIsMissingIsCalledMissing) {
    const test::TemporaryFolder folder;
    std::vector<std::pair<fs::path, std::string>> cases = {{folder.path(), "a folder"}};
#ifdef _WIN32
    cases.emplace_back("NUL", "a device");
    // Read from, a pipe waits for its server to write. Each check below takes one instance of it.
    std::vector<HANDLE> pipes;
    for (int instance = 0; instance < 3; ++instance) {
        pipes.push_back(CreateNamedPipeW(LR"(\\.\pipe\orvala-files-test)", PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 3, 0, 0,
                                         0, nullptr));
        ASSERT_NE(pipes.back(), INVALID_HANDLE_VALUE);
    }
    cases.emplace_back(R"(\\.\pipe\orvala-files-test)", "a pipe");
#else
    // Opened without care, a FIFO with no writer waits for ever, and a link to /dev/zero reads without end.
    const fs::path fifo = folder.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    cases.emplace_back(fifo, "a FIFO");
    fs::create_symlink("/dev/zero", folder.path() / "zero");
    cases.emplace_back(folder.path() / "zero", "a device");
    const fs::path socketPath = folder.path() / "socket";
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy stops one byte short of the zeroed array, so the path is always terminated.
    socketPath.string().copy(address.sun_path, sizeof address.sun_path - 1);
    // Binding is what creates the socket's entry in the folder.
    ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    cases.emplace_back(socketPath, "a socket");
#endif
    for (const auto& [path, kind] : cases) {
        // The whole message is compared, and it must be the same from the three entry points. A
        // link is described by what it leads to, so the one to /dev/zero is a device.
        const std::string refusal = toUtf8(path) + " is not a file: it is " + kind;
        EXPECT_THAT([&path = path] { readFile(path); }, testing::ThrowsMessage<std::system_error>(refusal));
        EXPECT_THAT([&path = path] { requireRegularFile(path); }, testing::ThrowsMessage<std::system_error>(refusal));
        EXPECT_THAT([&path = path] { SharedLibrary{path}; }, testing::ThrowsMessage<std::system_error>(refusal));
    }
    // What names nothing is called missing, but where it is about to be created.
    std::vector<fs::path> missing = {folder.path() / "missing", folder.path() / "missing" / "file"};
#ifndef _WIN32
    // The link itself exists but its target does not, which must count as missing too.
    fs::create_symlink(folder.path() / "missing", folder.path() / "dangling");
    missing.push_back(folder.path() / "dangling");
#endif
    for (const fs::path& path : missing) {
        const std::string refusal = toUtf8(path) + " is missing";
        EXPECT_THAT([&] { readFile(path); }, testing::ThrowsMessage<std::system_error>(refusal));
        // The error code is checked besides the text, so that callers can recognise a missing file
        // without parsing the message.
        EXPECT_THAT([&] { requireRegularFile(path); },
                    testing::Throws<std::system_error>(
                        testing::AllOf(testing::Property(&std::system_error::what, testing::StrEq(refusal)),
                                       testing::Property(&std::system_error::code,
                                                         std::make_error_code(std::errc::no_such_file_or_directory)))));
        EXPECT_THAT([&] { SharedLibrary{path}; }, testing::ThrowsMessage<std::system_error>(refusal));
        EXPECT_NO_THROW(requireRegularFile(path, Missing::ALLOWED));
    }
#ifdef _WIN32
    for (const HANDLE pipe : pipes)
        CloseHandle(pipe);
#else
    ::close(socket);
#endif
}

TEST(Files, ReadStopsAtItsBound) {
    const test::TemporaryFolder folder;
    // The bound is inclusive: a file of exactly this size is read whole, and one more byte is
    // refused.
    const std::string whole(MAX_SETTINGS_FILE_SIZE, 'x');
    const fs::path file = folder.write("whole.yml", whole);
    EXPECT_EQ(readFile(file, MAX_SETTINGS_FILE_SIZE), whole);

    const fs::path larger = folder.write("larger.yml", whole + "y");
    EXPECT_THAT([&] { readFile(larger, MAX_SETTINGS_FILE_SIZE); },
                testing::ThrowsMessage<std::system_error>(toUtf8(larger) +
                                                          " is larger than 1 MiB, more than such a file ever holds"));
    // With no bound given, the same larger file is read to its end.
    EXPECT_EQ(readFile(larger).size(), whole.size() + 1);
#ifndef _WIN32
    // A file of the system tells no size, and is read up to the bound only.
    EXPECT_THAT([&] { readFile("/proc/self/maps", 16); },
                testing::ThrowsMessage<std::system_error>(testing::HasSubstr("is larger than 16 bytes")));
#endif
}

TEST(Files, AbsolutePathDropsSpareSeparatorsOnly) {
#ifdef _WIN32
    EXPECT_EQ(absolutePath("/a//b/../c/").string(), fs::current_path().root_name().string() + R"(\a\b\..\c)");
    EXPECT_EQ(absolutePath(R"(C:\a\\b/c\)").string(), R"(C:\a\b\c)");
#else
    // The doubled and the trailing slash go, but ".." stays: if b were a link, /a/b/../c and /a/c
    // could be different files.
    EXPECT_EQ(absolutePath("/a//b/../c/").string(), "/a/b/../c");
#endif
    // An empty path stands for the current folder, with no separator added at the end.
    EXPECT_EQ(absolutePath("").string(), fs::current_path().string());
    EXPECT_EQ(absolutePath("x").string(), (fs::current_path() / "x").string());
}
