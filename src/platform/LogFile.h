#pragma once

#include <cstdio>
#include <filesystem>

/// The log file's own needs of the file system: it is written while other programs may read it and hold its rolled
/// files, and it must never wait on what is not a file.
namespace platform::logfile {

/// Opened to append, in binary; created when missing, but not its folder. Anything but a regular file (a FIFO, a
/// device, a socket, a folder) is refused at once rather than waited on. Other programs may read and write the file
/// while it is open; on Windows it cannot be renamed meanwhile. Throws std::system_error naming the file, with
/// requireRegularFile's reason for what is not a file.
std::FILE* openForAppending(const std::filesystem::path& path);

/// Renames `from` to `to`, replacing a file there (a folder stays, and the rename fails). Throws std::system_error
/// naming both.
void move(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace platform::logfile
