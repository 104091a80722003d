#include "platform/LogFile.h"

#include "platform/Files.h"
#include "platform/LogFaults.h"
#include "platform/Reading.h"
#include "platform/Rewrite.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace platform::logfile {
namespace {

/// As the system call would fail.
int failWith(std::errc error) {
    errno = static_cast<int>(error);
    return -1;
}

std::system_error failure(int error, const std::string& what, const std::filesystem::path& path) {
    return std::system_error(error, std::generic_category(), what + " " + toUtf8(path));
}

} // namespace

void File::close() noexcept {
    if (handle_ >= 0) {
        // Its last chance.
        takeBack();
        ::close(static_cast<int>(std::exchange(handle_, -1)));
    }
}

bool File::takeBack() noexcept {
    if (!takeBackTo_)
        return true;
    const auto fault = faults::next(Call::TRUNCATE);
    if ((fault ? failWith(fault->error) : ::ftruncate(static_cast<int>(handle_), static_cast<off_t>(*takeBackTo_))) !=
        0)
        return false;
    size_ = *std::exchange(takeBackTo_, std::nullopt);
    return true;
}

void File::append(std::string_view bytes) {
    const int file = static_cast<int>(handle_);
    if (!takeBack())
        throw failure(errno, "cannot write", path_);
    std::size_t written = 0;
    while (written < bytes.size()) {
        std::size_t size = bytes.size() - written;
        const auto fault = faults::next(Call::WRITE);
        if (fault && fault->partly)
            size = (size + 1) / 2;
        const ssize_t count = fault && !fault->partly ? failWith(fault->error) : ::write(file, &bytes[written], size);
        if (count > 0) {
            written += static_cast<std::size_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        const int error = count == 0 ? ENOSPC : errno;
        if (written > 0) {
            // Appended, so the part that went in ends where the file now ends.
            const off_t end = ::lseek(file, 0, SEEK_END);
            const auto cut = faults::next(Call::TRUNCATE);
            if (end < 0 || (cut ? failWith(cut->error) : ::ftruncate(file, end - static_cast<off_t>(written))) != 0)
                takeBackTo_ = end < 0 ? size_ : static_cast<std::uint64_t>(end) - written;
        }
        throw failure(error, "cannot write", path_);
    }
    size_ += written;
}

File::Standing File::standing() const noexcept {
    struct stat own {};
    struct stat named {};
    if (faults::next(Call::CHECK) || ::fstat(static_cast<int>(handle_), &own) != 0)
        return Standing::UNKNOWN;
    if (own.st_nlink == 0)
        return Standing::DELETED;
    // A link now in its place is another file, whatever it leads to.
    if (::lstat(path_.c_str(), &named) != 0)
        return errno == ENOENT ? Standing::ELSEWHERE : Standing::UNKNOWN;
    return own.st_dev == named.st_dev && own.st_ino == named.st_ino ? Standing::IN_PLACE : Standing::ELSEWHERE;
}

void File::moveTo(const std::filesystem::path& to) {
    // Whole before it goes.
    if (!takeBack())
        throw failure(errno, "cannot write", path_);
    move(path_, to);
    path_ = to;
}

File openForAppending(const std::filesystem::path& path) {
    const std::filesystem::path target = rewrite::targetOf(path);
    requireRegularFile(path, Missing::ALLOWED);
    // Without O_NONBLOCK a FIFO that took the name since would hold the open until a reader comes; without
    // O_NOFOLLOW, so would a link put there since lead where its maker chose.
    const auto fault = faults::next(Call::OPEN);
    const int file = fault
                         ? failWith(fault->error)
                         : ::open(target.c_str(),
                                  O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (file < 0)
        throw failure(errno, "cannot open", path);
    struct stat status {};
    try {
        reading::requireRegularFile(file, path);
        if (::fstat(file, &status) != 0)
            throw failure(errno, "cannot open", path);
    } catch (...) {
        ::close(file);
        throw;
    }
    ::fcntl(file, F_SETFL, ::fcntl(file, F_GETFL) & ~O_NONBLOCK);
    return {file, target, static_cast<std::uint64_t>(status.st_size)};
}

void move(const std::filesystem::path& from, const std::filesystem::path& to) {
    const auto fault = faults::next(Call::RENAME);
    if ((fault ? failWith(fault->error) : ::rename(from.c_str(), to.c_str())) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot rename " + toUtf8(from) + " to " + toUtf8(to));
}

} // namespace platform::logfile
