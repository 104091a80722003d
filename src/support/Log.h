#pragma once

#include <chrono>
#include <filesystem>
#include <fmt/core.h>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace spdlog {
class logger;
}

namespace support {

enum class LogLevel { Trace, Debug, Info, Warn, Error, Off };

/// A call site whose lines hold what a backend can send without end (a frame dropped, a frame refused, why a link
/// failed), where a line may be counted rather than written: `static const support::Repeats DROPPED{"frames dropped"};`
/// then `logger.warn(DROPPED, "Dropped a {} frame", command)`. Past the first ten lines of a run, or for the text of
/// the line before, "… N more frames dropped" follows instead (see RepeatCounter). Nothing else is ever counted: the
/// failure of a command is written whole however often it comes.
class Repeats {
public:
    /// A line with the text of the last one written: counted at once, or written as the others are, up to ten in a
    /// run, for lines that come no faster than the backend is tried again and each of which a reader wants to see.
    enum class Alike { COUNTED, WRITTEN };

    /// `what` names the lines in the count, in the plural. A line continues the run of the one before it when it
    /// comes within `window`; the count of a run is written before the next line of its site that is written, once
    /// the site has had no line for `window`, or at a flush.
    explicit Repeats(std::string_view what, std::chrono::milliseconds window = std::chrono::seconds(1),
                     Alike alike = Alike::COUNTED) noexcept
        : what_(what), window_(window), alike_(alike) {}
    /// Its address tells the sites apart.
    Repeats(const Repeats&) = delete;

    std::string_view what() const noexcept { return what_; }
    std::chrono::milliseconds window() const noexcept { return window_; }
    Alike alike() const noexcept { return alike_; }

private:
    std::string_view what_;
    std::chrono::milliseconds window_;
    Alike alike_;
};

/// The log of one class: `const support::Logger logger{"fr.dizirizadev.cps.CpsFactory"};`
/// PINs and credentials are never logged; card data only at trace level.
class Logger {
public:
    explicit Logger(const std::string& name);

    /// To skip building an argument that is costly. Nothing is written at Off.
    bool isEnabled(LogLevel level) const;

    template <class... Args>
    void log(LogLevel level, fmt::format_string<Args...> format, Args&&... args) const {
        write(level, nullptr, format, fmt::make_format_args(args...));
    }
    template <class... Args>
    void trace(fmt::format_string<Args...> format, Args&&... args) const {
        write(LogLevel::Trace, nullptr, format, fmt::make_format_args(args...));
    }
    template <class... Args>
    void debug(fmt::format_string<Args...> format, Args&&... args) const {
        write(LogLevel::Debug, nullptr, format, fmt::make_format_args(args...));
    }
    template <class... Args>
    void info(fmt::format_string<Args...> format, Args&&... args) const {
        write(LogLevel::Info, nullptr, format, fmt::make_format_args(args...));
    }
    template <class... Args>
    void warn(fmt::format_string<Args...> format, Args&&... args) const {
        write(LogLevel::Warn, nullptr, format, fmt::make_format_args(args...));
    }
    template <class... Args>
    void error(fmt::format_string<Args...> format, Args&&... args) const {
        write(LogLevel::Error, nullptr, format, fmt::make_format_args(args...));
    }

    /// Lines of a site that may be counted.
    template <class... Args>
    void debug(const Repeats& site, fmt::format_string<Args...> format, Args&&... args) const {
        write(LogLevel::Debug, &site, format, fmt::make_format_args(args...));
    }
    template <class... Args>
    void info(const Repeats& site, fmt::format_string<Args...> format, Args&&... args) const {
        write(LogLevel::Info, &site, format, fmt::make_format_args(args...));
    }
    template <class... Args>
    void warn(const Repeats& site, fmt::format_string<Args...> format, Args&&... args) const {
        write(LogLevel::Warn, &site, format, fmt::make_format_args(args...));
    }
    template <class... Args>
    void error(const Repeats& site, fmt::format_string<Args...> format, Args&&... args) const {
        write(LogLevel::Error, &site, format, fmt::make_format_args(args...));
    }

private:
    void write(LogLevel level, const Repeats* site, fmt::string_view format, fmt::format_args args) const;

    spdlog::logger* logger_;
};

/// The process-wide outputs of every Logger. Until it is configured, info lines go to the console.
namespace logging {

// A pattern knows %d{yyyy-MM-dd HH:mm:ss.SSS}, %thread, %level, %logger{length}, %msg and %n, with a width as in
// %-5level.
inline constexpr std::string_view CONSOLE_PATTERN = "%d{yyyy-MM-dd HH:mm:ss} - %msg%n";
inline constexpr std::string_view FILE_PATTERN = "%d{yyyy-MM-dd HH:mm:ss} [%thread] %-5level %logger{36} - %msg%n";

/// What a line shows of a text from outside (a backend's reason, a frame's command): see withinBound.
inline constexpr std::size_t OUTSIDE_TEXT_SHOWN = 1024;

void setConsolePattern(std::string_view pattern);

/// Adds the log file, or replaces it, with its folder when missing: see RollingFile for how it rolls over past
/// `rollSize`, and what it does when it cannot be written. Throws when it cannot be opened, is no regular file (a FIFO
/// would hold the open for ever) or is reached through a link that another user can change.
void openFile(const std::filesystem::path& file, std::string_view pattern, std::size_t rollSize = 10 * 1024 * 1024);

/// The lines written to the file since it was opened are those of the start, which each later file of the log begins
/// with.
void startIsOver();

/// By logger name or package; the longest match wins, and "root" stands for every other logger.
void setLevels(std::map<std::string, LogLevel> levels);

/// The %thread of the calling thread's lines; `name` must last as long as the process (a count of repeated lines
/// may be written once the thread has ended).
void setThreadName(const char* name);

/// Also hands every line to `observer`, a repeated one too; an empty one stops that.
void observe(std::function<void(LogLevel, std::string_view message)> observer);

/// Also writes the counts of lines still held, and a line for the lines lost, when the file takes it.
void flush();

} // namespace logging
} // namespace support
