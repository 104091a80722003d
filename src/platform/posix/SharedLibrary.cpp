#include "platform/SharedLibrary.h"

#include "platform/Files.h"
#include "platform/posix/ElfImage.h"

#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

/// Only a look at the headers: what the loader would map of a file cut short kills the process when it is touched.
void requireWhole(const std::filesystem::path& path) {
    const int file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // The loader then tells why it cannot open the file either.
    if (file < 0)
        return;
    struct stat status {};
    const auto read = [file](std::uint64_t offset, void* into, std::size_t length) {
        auto* bytes = static_cast<char*>(into);
        while (length > 0) {
            const ssize_t count = ::pread(file, bytes, length, static_cast<off_t>(offset));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return false;
            bytes += count;
            offset += static_cast<std::uint64_t>(count);
            length -= static_cast<std::size_t>(count);
        }
        return true;
    };
    const std::optional<std::string> fault =
        ::fstat(file, &status) == 0 ? elf::shortfall(static_cast<std::uint64_t>(status.st_size), read) : std::nullopt;
    ::close(file);
    if (fault)
        throw std::runtime_error(toUtf8(path) + " " + *fault);
}

} // namespace

SharedLibrary::SharedLibrary(const std::filesystem::path& path) {
    // The loader would wait for ever on a FIFO.
    requireRegularFile(path);
    requireWhole(path);
    handle_ = ::dlopen(absolutePath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_)
        throw std::runtime_error(::dlerror());
}

SharedLibrary::Symbol SharedLibrary::symbol(const char* name) const {
    return reinterpret_cast<Symbol>(::dlsym(handle_, name));
}

} // namespace platform
