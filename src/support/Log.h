#pragma once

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

/// The log of one class: `const support::Logger logger{"fr.dizirizadev.cps.CpsFactory"};`
/// PINs and credentials are never logged; card data only at trace level.
class Logger {
public:
    explicit Logger(const std::string& name);

    /// To skip building an argument that is costly.
    bool isEnabled(LogLevel level) const;

    template <class... Args>
    void log(LogLevel level, fmt::format_string<Args...> format, Args&&... args) const {
        write(level, format, fmt::make_format_args(args...));
    }
    template <class... Args>
    void trace(fmt::format_string<Args...> format, Args&&... args) const {
        write(LogLevel::Trace, format, fmt::make_format_args(args...));
    }
    template <class... Args>
    void debug(fmt::format_string<Args...> format, Args&&... args) const {
        write(LogLevel::Debug, format, fmt::make_format_args(args...));
    }
    template <class... Args>
    void info(fmt::format_string<Args...> format, Args&&... args) const {
        write(LogLevel::Info, format, fmt::make_format_args(args...));
    }
    template <class... Args>
    void warn(fmt::format_string<Args...> format, Args&&... args) const {
        write(LogLevel::Warn, format, fmt::make_format_args(args...));
    }
    template <class... Args>
    void error(fmt::format_string<Args...> format, Args&&... args) const {
        write(LogLevel::Error, format, fmt::make_format_args(args...));
    }

private:
    void write(LogLevel level, fmt::string_view format, fmt::format_args args) const;

    spdlog::logger* logger_;
};

/// The process-wide outputs of every Logger. Until it is configured, info lines go to the console.
namespace logging {

// A pattern knows %d{yyyy-MM-dd HH:mm:ss.SSS}, %thread, %level, %logger{length}, %msg and %n, with a width as in
// %-5level.
inline constexpr std::string_view CONSOLE_PATTERN = "%d{yyyy-MM-dd HH:mm:ss} - %msg%n";
inline constexpr std::string_view FILE_PATTERN = "%d{yyyy-MM-dd HH:mm:ss} [%thread] %-5level %logger{36} - %msg%n";

void setConsolePattern(std::string_view pattern);

/// Adds the log file, or replaces it, with its folder when missing. It is rolled over past `rollSize`, and seven old
/// files are kept. Throws when it cannot be opened or is no regular file (a FIFO would hold the open for ever).
void openFile(const std::filesystem::path& file, std::string_view pattern, std::size_t rollSize = 10 * 1024 * 1024);

/// By logger name or package; the longest match wins, and "root" stands for every other logger.
void setLevels(std::map<std::string, LogLevel> levels);

/// The %thread of the calling thread's lines; `name` must last as long as the process (a count of repeated lines
/// may be written once the thread has ended).
void setThreadName(const char* name);

/// Also hands every line to `observer`, a repeated one too; an empty one stops that.
void observe(std::function<void(LogLevel, std::string_view message)> observer);

/// Also writes the count of the lines that repeat the last one written.
void flush();

} // namespace logging
} // namespace support
