#include "platform/LogFile.h"

#include "platform/Files.h"
#include "platform/Reading.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform::logfile {

std::FILE* openForAppending(const std::filesystem::path& path) {
    requireRegularFile(path, Missing::ALLOWED);
    // Without O_NONBLOCK a FIFO that took the name since would hold the open until a reader comes.
    const int file = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (file < 0)
        throw std::system_error(errno, std::generic_category(), "cannot open " + toUtf8(path));
    try {
        reading::requireRegularFile(file, path);
    } catch (const std::system_error&) {
        ::close(file);
        throw;
    }
    ::fcntl(file, F_SETFL, ::fcntl(file, F_GETFL) & ~O_NONBLOCK);
    std::FILE* const stream = ::fdopen(file, "ab");
    if (!stream) {
        const int error = errno;
        ::close(file);
        throw std::system_error(error, std::generic_category(), "cannot open " + toUtf8(path));
    }
    return stream;
}

void move(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot rename " + toUtf8(from) + " to " + toUtf8(to));
}

} // namespace platform::logfile
