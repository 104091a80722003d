#include "platform/Files.h"
#include "platform/Reading.h"
#include "platform/Rewrite.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace {

bool writeAll(int file, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(file, content.data(), content.size());
        if (written >= 0)
            content.remove_prefix(static_cast<std::size_t>(written));
        else if (errno != EINTR)
            return false;
    }
    return true;
}

bool copyPermissions(const std::filesystem::path& from, int file) {
    struct stat old {};
    if (::stat(from.c_str(), &old) != 0)
        return ::fchmod(file, 0644) == 0;
    // Only a privileged process may give a file away; for the others the file becomes theirs.
    [[maybe_unused]] const int givenAway = ::fchown(file, old.st_uid, old.st_gid);
    return ::fchmod(file, old.st_mode & 07777) == 0;
}

/// Null for a regular file.
const char* kindOf(mode_t mode) {
    if (S_ISREG(mode))
        return nullptr;
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "no regular file";
}

struct Descriptor {
    int number;
    ~Descriptor() {
        if (number >= 0)
            ::close(number);
    }
};

} // namespace

namespace rewrite {

bool othersMayChange(const std::filesystem::path& link) noexcept {
    struct stat own {};
    struct stat folder {};
    if (::lstat(link.c_str(), &own) != 0 || ::stat(link.parent_path().c_str(), &folder) != 0)
        return true;
    const uid_t user = ::geteuid();
    if (folder.st_uid != user && folder.st_uid != 0)
        return true;
    if ((folder.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return false;
    // In a sticky folder only a link's owner (and the folder's) may rename or remove it.
    return (folder.st_mode & S_ISVTX) == 0 || own.st_uid != user;
}

bool isOwnFile(const std::filesystem::path& file) noexcept {
    struct stat status {};
    return ::lstat(file.c_str(), &status) == 0 && status.st_uid == ::geteuid();
}

} // namespace rewrite

void replaceFile(const std::filesystem::path& path, std::string_view content) {
    const std::filesystem::path target = rewrite::targetOf(path);
    std::string temporary = target.string() + "." + std::string(rewrite::SUFFIX_LENGTH, 'X');
    const int file = ::mkostemp(temporary.data(), O_CLOEXEC);
    const bool replaced = file >= 0 && writeAll(file, content) && copyPermissions(target, file) && ::fsync(file) == 0 &&
                          ::rename(temporary.c_str(), target.c_str()) == 0;
    const int error = errno;
    if (file >= 0) {
        ::close(file);
        if (!replaced)
            ::unlink(temporary.c_str());
    }
    if (!replaced)
        throw std::system_error(error, std::generic_category(), "cannot write " + path.string());
}

void requireRegularFile(const std::filesystem::path& path, Missing missing) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        if ((errno == ENOENT || errno == ENOTDIR) && missing == Missing::REFUSED)
            reading::refuseMissing(path);
        return;
    }
    if (const char* kind = kindOf(status.st_mode))
        reading::refuseNonFile(path, kind);
}

namespace reading {

void requireRegularFile(int file, const std::filesystem::path& path) {
    struct stat status {};
    if (::fstat(file, &status) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot read " + path.string());
    if (const char* kind = kindOf(status.st_mode))
        refuseNonFile(path, kind);
}

} // namespace reading

std::string readFile(const std::filesystem::path& path, std::size_t limit) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer.
    const Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (file.number < 0) {
        const int error = errno;
        // A socket cannot be opened at all.
        requireRegularFile(path);
        throw std::system_error(error, std::generic_category(), "cannot read " + path.string());
    }
    reading::requireRegularFile(file.number, path);
    struct stat status {};
    if (::fstat(file.number, &status) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot read " + path.string());
    if (static_cast<std::uintmax_t>(status.st_size) > limit)
        reading::refuseTooLarge(path, limit);

    std::string content;
    content.reserve(static_cast<std::size_t>(status.st_size));
    char block[65536];
    for (;;) {
        const ssize_t count = ::read(file.number, block, sizeof block);
        if (count == 0)
            return content;
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw std::system_error(errno, std::generic_category(), "cannot read " + path.string());
        // A file that grows while it is read, or one of the system's that tells no size.
        if (static_cast<std::size_t>(count) > limit - content.size())
            reading::refuseTooLarge(path, limit);
        content.append(block, static_cast<std::size_t>(count));
    }
}

std::FILE* openForReading(const std::filesystem::path& path) {
    return std::fopen(path.c_str(), "rbe");
}

std::optional<std::uint64_t> fileIdentity(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(status.st_ino);
}

} // namespace platform
