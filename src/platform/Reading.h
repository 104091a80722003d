#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

/// What the two halves' readFile, requireRegularFile and log file share, inside the platform layer.
namespace platform::reading {

/// `kind` as "a FIFO", "a device", "a socket", "a folder".
[[noreturn]] void refuseNonFile(const std::filesystem::path& path, std::string_view kind);
[[noreturn]] void refuseMissing(const std::filesystem::path& path);
[[noreturn]] void refuseTooLarge(const std::filesystem::path& path, std::size_t limit);

/// requireRegularFile's check on a file already open, `path` being the name it was opened by: what took that name
/// between the check of the name and the open is told the same way.
#ifdef _WIN32
void requireRegularFile(void* file, const std::filesystem::path& path);
#else
void requireRegularFile(int file, const std::filesystem::path& path);
#endif

} // namespace platform::reading
