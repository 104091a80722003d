#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// Texts are UTF-8 throughout the agent; a plain conversion would use the ANSI code page on Windows.
std::filesystem::path toPath(std::string_view utf8);
std::string toUtf8(const std::filesystem::path& path);

/// Absolute, in the platform's form, without doubled or trailing separators. "." and ".." stay and links are not
/// resolved. The empty path is the working folder.
std::filesystem::path absolutePath(const std::filesystem::path& path);

/// False as well when existence cannot be established.
bool pathExists(const std::filesystem::path& path) noexcept;

/// Far more than any settings file of the agent or of a card library holds.
constexpr std::size_t MAX_SETTINGS_FILE_SIZE = std::size_t{1} << 20;

/// Whether requireRegularFile lets through a path that names nothing: one that is about to be created.
enum class Missing { REFUSED, ALLOWED };

/// The one check of what is a file. Throws std::system_error naming the file and what is wrong when `path`, its links
/// followed, names no regular file: "… is missing" (errc::no_such_file_or_directory), or "… is not a file: it is a
/// FIFO" (a device, a socket, a pipe, a folder), since opening one of those may wait for ever or read without end. A
/// path that cannot be looked at for another reason (no right to its folder) passes, so that opening it fails with
/// the system's reason.
void requireRegularFile(const std::filesystem::path& path, Missing missing = Missing::REFUSED);

/// The file's bytes, at most `limit` of them. Throws std::system_error naming the file: for what requireRegularFile
/// refuses (without opening it in a way that waits), and for a file that holds more than `limit` bytes.
std::string readFile(const std::filesystem::path& path, std::size_t limit = SIZE_MAX);

/// For reading, in binary, without keeping anyone from replacing or removing the file meanwhile (a plain open on
/// Windows does). Null when it cannot be opened.
std::FILE* openForReading(const std::filesystem::path& path);
/// Tells a file from another that later takes its name, while the first is held open. Absent when there is none.
std::optional<std::uint64_t> fileIdentity(const std::filesystem::path& path);

/// Writes or replaces a file so that a crash or a full disk leaves either the old or the new content, whole. The
/// permissions are kept. A link is followed only when no other user can change it (nor its folder); otherwise nothing
/// is written. Throws std::system_error naming the file.
void replaceFile(const std::filesystem::path& path, std::string_view content);

/// When this process started, on the clock of the file times.
std::filesystem::file_time_type processStartTime();

/// Removes the temporary files that a replaceFile of `path` cut short by a crash left beside it, when they were last
/// written before `before` and `path` itself exists; names that replaceFile does not give stay, and so do links and
/// files of other users. A link at `path` is not followed. Gives the removed ones.
std::vector<std::filesystem::path> removeLeftoversOfReplace(const std::filesystem::path& path,
                                                            std::filesystem::file_time_type before) noexcept;

} // namespace platform
