#include "platform/Files.h"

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

} // namespace

void replaceFile(const std::filesystem::path& path, std::string_view content) {
    const std::filesystem::path target = std::filesystem::weakly_canonical(path);
    std::string temporary = target.string() + ".XXXXXX";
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
