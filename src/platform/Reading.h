#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

/// What the two halves' readFile and requireRegularFile share, inside the platform layer.
namespace platform::reading {

/// `kind` as "a FIFO", "a device", "a socket", "a folder".
[[noreturn]] void refuseNonFile(const std::filesystem::path& path, std::string_view kind);
[[noreturn]] void refuseTooLarge(const std::filesystem::path& path, std::size_t limit);

} // namespace platform::reading
