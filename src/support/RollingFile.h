#pragma once

#include "platform/LogFile.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>
#include <string>

namespace support {

/// The log file, as a sink of spdlog.
///
/// - Whole lines: a line is written at once, with nothing held back in a buffer (another instance of the agent may
///   end this one without warning), or not at all. A line that cannot be written (a full disk, an I/O error, a folder
///   turned read-only, no file) is counted, and once writing works again a line says how many were lost, since when
///   and why.
/// - Rolls: past `rollSize` the file becomes "name.1.ext", the older ones move up to the first gap, and of them seven
///   are kept. A roll never closes the file before its successor is open: one that fails loses nothing, the open file
///   taking the lines; one line says why (again only when the reason changes), and the roll is tried again once the
///   file has grown by another tenth of `rollSize`.
/// - Removal: about every second that lines come, the file is checked against its path. A file deleted, moved away or
///   replaced under the agent is followed by a new one at the path, which says so and rolls at `rollSize`.
/// - The start: each file that follows another begins with the lines written from the opening until endStart (up to
///   64 KiB of them), between two lines that say so: they are the ones that a support person looks for first, and
///   what comes later could roll them out of every file. The copy does not count towards the roll.
///
/// Not thread-safe: the log's one mutex guards it, and the sink's own mutex is none.
class RollingFile final : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
public:
    /// Throws what platform::logfile::openForAppending throws.
    RollingFile(const std::filesystem::path& file, std::size_t rollSize);

    void endStart() { keepingStart_ = false; }

private:
    using Line = spdlog::details::log_msg;
    using File = platform::logfile::File;

    void sink_it_(const Line& line) override;
    void flush_() override;

    std::uint64_t nextRoll() const { return failedAt_ ? *failedAt_ + rollSize_ / 10 : rollSize_; }
    void keepForStart(std::string_view text);

    /// Whether the line went into the file; else it is counted.
    bool write(const Line& cause, std::string_view text);
    /// A line of the sink's own, at the time and on the thread of `cause`.
    bool tell(const Line& cause, const std::string& message);
    std::string ownLine(const Line& cause, spdlog::level::level_enum level, const std::string& message);
    void lose(const Line& cause, const std::string& reason);
    bool reportLosses(const Line& cause);

    /// Goes on in `next`, at the usual roll point.
    void begin(File next, const Line& cause);
    void writeStart(const Line& cause);
    void reopen(const Line& cause);
    void checkPlace(const Line& cause);
    void rollOver(const Line& cause);
    /// Gives why it failed.
    std::optional<std::string> roll(const Line& cause);
    /// "dizirizadev.log" becomes "dizirizadev.3.log".
    std::filesystem::path rolled(std::size_t index) const;

    const std::size_t rollSize_;
    File file_;
    /// Where the file belongs, its links followed.
    const std::filesystem::path path_;
    /// What the file begins with of the sink's own (the copy of the start's lines, a line that tells why it is a new
    /// file), which its roll point leaves out.
    std::uint64_t head_ = 0;
    /// Why there is no file.
    std::string unavailable_;

    /// The size at the last roll that failed, and why.
    std::optional<std::uint64_t> failedAt_;
    std::string failure_;

    spdlog::log_clock::time_point nextCheck_;
    /// When the file was last seen at its path.
    spdlog::log_clock::time_point seenAt_;

    std::size_t lost_ = 0;
    spdlog::log_clock::time_point lostSince_;
    std::string lostReason_;

    bool keepingStart_ = true;
    bool startCut_ = false;
    std::string start_;
};

} // namespace support
