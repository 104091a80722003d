#include "support/RollingFile.h"

#include "platform/Files.h"
#include "support/Text.h"

#include <fmt/chrono.h>

namespace support {
namespace {

namespace logfile = platform::logfile;

constexpr std::size_t KEPT_FILES = 7;
constexpr std::chrono::seconds CHECK_EVERY{1};
constexpr std::size_t START_KEPT = 64 * 1024;
constexpr std::string_view ROLLING_FILE = "fr.dizirizadev.support.RollingFile";

std::string timeText(spdlog::log_clock::time_point time) {
    return fmt::format("{:%Y-%m-%d %H:%M:%S}", fmt::localtime(spdlog::log_clock::to_time_t(time)));
}

} // namespace

RollingFile::RollingFile(const std::filesystem::path& file, std::size_t rollSize)
    : rollSize_(rollSize), file_(logfile::openForAppending(file)), path_(file_.path()),
      nextCheck_(spdlog::log_clock::now() + CHECK_EVERY), seenAt_(spdlog::log_clock::now()) {}

void RollingFile::sink_it_(const Line& line) {
    spdlog::memory_buf_t formatted;
    formatter_->format(line, formatted);
    const std::string_view text(formatted.data(), formatted.size());
    if (keepingStart_)
        keepForStart(text);
    if (!file_)
        reopen(line);
    else
        checkPlace(line);
    if (file_ && file_.size() > head_ && file_.size() - head_ + text.size() > nextRoll())
        rollOver(line);
    write(line, text);
}

void RollingFile::flush_() {
    // Nothing waits in a buffer; but what a fault left undone may be done now, as at the stop.
    Line now(ROLLING_FILE, spdlog::level::info, {});
    if (file_ && file_.path() != path_)
        roll(now);
    if (lost_ == 0)
        return;
    if (!file_)
        reopen(now);
    if (file_)
        reportLosses(now);
}

void RollingFile::keepForStart(std::string_view text) {
    if (start_.size() + text.size() <= START_KEPT) {
        start_.append(text);
    } else {
        startCut_ = true;
        keepingStart_ = false;
    }
}

bool RollingFile::write(const Line& cause, std::string_view text) {
    if (!file_) {
        lose(cause, unavailable_);
        return false;
    }
    // Before the line, so that it comes where the gap is.
    if (lost_ > 0 && !reportLosses(cause)) {
        lose(cause, {});
        return false;
    }
    try {
        file_.append(text);
        return true;
    } catch (const std::exception& failure) {
        lose(cause, failure.what());
        return false;
    }
}

std::string RollingFile::ownLine(const Line& cause, spdlog::level::level_enum level, const std::string& message) {
    const std::string escaped = escapeControls(message);
    Line line(cause.time, {}, ROLLING_FILE, level, escaped);
    line.thread_id = cause.thread_id;
    spdlog::memory_buf_t text;
    formatter_->format(line, text);
    return {text.data(), text.size()};
}

bool RollingFile::tell(const Line& cause, const std::string& message) {
    return write(cause, ownLine(cause, spdlog::level::warn, message));
}

void RollingFile::lose(const Line& cause, const std::string& reason) {
    if (lost_++ == 0) {
        lostSince_ = cause.time;
        lostReason_ = reason;
    }
}

bool RollingFile::reportLosses(const Line& cause) {
    const std::string lines = lost_ == 1 ? "1 line" : fmt::format("{} lines", lost_);
    try {
        file_.append(ownLine(cause, spdlog::level::warn,
                             fmt::format("{} lost since {}: the log could not take them ({})", lines,
                                         timeText(lostSince_), lostReason_)));
    } catch (const std::exception&) {
        return false;
    }
    lost_ = 0;
    return true;
}

void RollingFile::begin(File next, const Line& cause) {
    file_ = std::move(next);
    head_ = 0;
    failedAt_.reset();
    failure_.clear();
    seenAt_ = cause.time;
    nextCheck_ = cause.time + CHECK_EVERY;
}

void RollingFile::writeStart(const Line& cause) {
    if (start_.empty())
        return;
    // At once, so that the copy is whole or absent; losing it loses no line.
    std::string copy = ownLine(cause, spdlog::level::info, "The lines of this agent's start, as written then:");
    copy.append(start_);
    copy.append(ownLine(cause, spdlog::level::info,
                        startCut_ ? "The lines of the start end here, but for those past the first 64 KiB"
                                  : "The lines of the start end here"));
    try {
        file_.append(copy);
        head_ = copy.size();
    } catch (const std::exception&) {
        // Only a copy: the lines that follow tell of the fault.
    }
}

void RollingFile::reopen(const Line& cause) {
    try {
        File next = logfile::openForAppending(path_);
        const bool fresh = next.size() == 0;
        begin(std::move(next), cause);
        if (fresh)
            writeStart(cause);
    } catch (const std::exception& failure) {
        unavailable_ = failure.what();
    }
}

void RollingFile::checkPlace(const Line& cause) {
    // By the line's own time, which costs nothing more; a clock put back does not hold the checks back.
    if (cause.time < nextCheck_ && cause.time > nextCheck_ - 2 * CHECK_EVERY)
        return;
    nextCheck_ = cause.time + CHECK_EVERY;
    // A roll that could not put the file back after its successor failed to open.
    if (file_.path() != path_) {
        if (!roll(cause))
            return;
    }
    const File::Standing standing = file_.standing();
    if (standing == File::Standing::IN_PLACE || standing == File::Standing::UNKNOWN) {
        if (standing == File::Standing::IN_PLACE)
            seenAt_ = cause.time;
        return;
    }
    const bool deleted = standing == File::Standing::DELETED;
    const char* const what = platform::pathExists(path_) ? "replaced by another file"
                             : deleted                   ? "deleted"
                                                         : "moved away";
    const spdlog::log_clock::time_point seen = seenAt_;
    try {
        begin(logfile::openForAppending(path_), cause);
    } catch (const std::exception& failure) {
        // What a deleted file takes is lost: counted from now on, while a new file is tried at every line. A file
        // moved away still keeps the lines, and the path is tried again at the next check.
        if (deleted) {
            file_ = File();
            unavailable_ = failure.what();
        }
        return;
    }
    const std::uint64_t before = file_.size();
    tell(cause, fmt::format("The log file was {} under the agent after {}: the lines since went with it, and the log "
                            "goes on in this new file",
                            what, timeText(seen)));
    writeStart(cause);
    head_ = file_.size() - before;
}

void RollingFile::rollOver(const Line& cause) {
    if (std::optional<std::string> failure = roll(cause)) {
        failedAt_ = file_.size() - std::min(head_, file_.size());
        if (!file_)
            unavailable_ = *failure;
        if (std::exchange(failure_, *failure) != *failure)
            tell(cause, "The log cannot be rolled over (" + *failure + "): it goes on in this file");
    }
}

std::optional<std::string> RollingFile::roll(const Line& cause) {
    // Else it is already under its rolled name, from a roll that could not put it back.
    if (file_.path() == path_) {
        // Up to the first free place only: the files past it are older and stay.
        std::size_t free = 1;
        for (std::error_code unknown; free < KEPT_FILES; ++free) {
            if (std::filesystem::symlink_status(rolled(free), unknown).type() == std::filesystem::file_type::not_found)
                break;
        }
        try {
            for (std::size_t index = free; index > 1; --index)
                logfile::move(rolled(index - 1), rolled(index));
            file_.moveTo(rolled(1));
        } catch (const std::exception& failure) {
            return failure.what();
        }
    }
    try {
        begin(logfile::openForAppending(path_), cause);
    } catch (const std::exception& failure) {
        std::string reason = failure.what();
        try {
            // Back in its place, so that the next lines follow it.
            if (file_)
                file_.moveTo(path_);
        } catch (const std::exception&) {
            // It takes the lines under its rolled name; the next check tries the roll again.
        }
        return reason;
    }
    writeStart(cause);
    return std::nullopt;
}

std::filesystem::path RollingFile::rolled(std::size_t index) const {
    std::string name = platform::toUtf8(path_.stem());
    name.append(".").append(std::to_string(index)).append(platform::toUtf8(path_.extension()));
    return path_.parent_path() / platform::toPath(name);
}

} // namespace support
