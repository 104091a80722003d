#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>

/// The log file's own needs of the file system: it is written while other programs may read it and hold its rolled
/// files, while its disk fills or turns read-only and while a person or a tool removes it, and it must never wait on
/// what is not a file.
namespace platform::logfile {

/// An open log file, written at its end. Each call either does all that it says or throws std::system_error naming
/// the file, leaving the file as it was: a reader never finds part of what was appended.
class File {
public:
    /// None: the log has no open file.
    File() = default;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    ~File();

    explicit operator bool() const noexcept;
    /// Where the file is: a link that it was opened through followed, and after moveTo its new name.
    const std::filesystem::path& path() const noexcept { return path_; }
    /// Its size when it was opened, and what this object appended since.
    std::uint64_t size() const noexcept { return size_; }

    /// Adds all of `bytes` at the end, or none: what a failing write left of them (the part that fitted on a disk
    /// that fills) is taken back at once, or before the next append, which fails until it can.
    void append(std::string_view bytes);

    enum class Standing {
        IN_PLACE,
        /// Deleted while open: what is appended goes nowhere.
        DELETED,
        /// Its path names another file, or none: it was moved away or replaced.
        ELSEWHERE,
        /// Cannot be told now.
        UNKNOWN,
    };
    /// Whether the file is still the one that its path names.
    Standing standing() const noexcept;

    /// Renames the file, replacing a file at `to` (a folder stays, and the rename fails), and goes on with it. A file
    /// that still holds part of a failed append goes nowhere until it is taken back.
    /// Windows renames no file held open: there it is closed around the rename and opened again where it then is,
    /// and it is closed if that open fails. Throws naming both paths, the file left where it was.
    void moveTo(const std::filesystem::path& to);

private:
    File(std::intptr_t handle, std::filesystem::path path, std::uint64_t size) noexcept
        : handle_(handle), path_(std::move(path)), size_(size) {}
    friend File openForAppending(const std::filesystem::path& path);
    void close() noexcept;
    /// Whether the file holds nothing of a failed append.
    bool takeBack() noexcept;

    /// A descriptor on POSIX, a HANDLE on Windows; -1 for none on both.
    std::intptr_t handle_ = -1;
    std::filesystem::path path_;
    std::uint64_t size_ = 0;
    /// The size to cut the file back to before the next append, left by a failing one that could not do it itself.
    std::optional<std::uint64_t> takeBackTo_;
};

/// Opened to append, in binary; created when missing, but not its folder. A link on the way is followed only where the
/// rule of replaceFile allows it (no other user can change it), and none is followed that appears meanwhile. Anything
/// but a regular file (a FIFO, a device, a socket, a folder) is refused at once rather than waited on. Other programs
/// may read and write the file while it is open; on Windows they cannot rename or remove it meanwhile. Throws
/// std::system_error naming the file, with requireRegularFile's reason for what is not a file.
File openForAppending(const std::filesystem::path& path);

/// Renames `from` to `to`, replacing a file there (a folder stays, and the rename fails). Throws std::system_error
/// naming both.
void move(const std::filesystem::path& from, const std::filesystem::path& to);

/// The calls to the system that this layer makes for the log, which a test makes fail in turn.
enum class Call { OPEN, WRITE, TRUNCATE, RENAME, CHECK };

/// For tests of what the log does when its disk fails: `fault` is asked before each call and gives the error that the
/// call is to fail with instead, or none. A write made to fail writes the first half of its bytes and the next write
/// fails, as on a disk that fills up. An empty one ends it.
void injectFaults(std::function<std::optional<std::errc>(Call)> fault);

} // namespace platform::logfile
