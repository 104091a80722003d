#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

/// What replaceFile and the clean-up of its leftovers share, inside the platform layer.
namespace platform::rewrite {

/// The temporary file of a rewrite is named after the file, a dot and six of these, drawn at random: mkostemp's own
/// on POSIX, the same drawn by replaceFile on Windows.
constexpr std::string_view SUFFIX_LETTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t SUFFIX_LENGTH = 6;

bool isTemporarySuffix(std::string_view suffix);

/// Whether a user other than this process's own may replace `link` or retarget it: through its folder's rights, or
/// as the folder's owner. True as well when that cannot be established.
bool othersMayChange(const std::filesystem::path& link) noexcept;

/// Whether the file, not what a link names, belongs to this process's user.
bool isOwnFile(const std::filesystem::path& file) noexcept;

/// The file that a rewrite of `path` replaces: the end of its links, each of which only this user can change.
/// Throws std::system_error naming `path` otherwise.
std::filesystem::path targetOf(const std::filesystem::path& path);

} // namespace platform::rewrite
