#pragma once

#include "support/Log.h"
#include "support/Mutex.h"
#include "support/Text.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <regex>
#include <string>
#include <vector>

namespace test {

// GoogleTest's own regular expressions are POSIX ones only where the system has them, which Windows has not: these
// are ECMAScript ones everywhere.
MATCHER_P(ContainsPattern, pattern, "contains a match of " + std::string(pattern)) {
    return std::regex_search(std::string(arg), std::regex(pattern));
}
MATCHER_P(MatchesPattern, pattern, "matches " + std::string(pattern)) {
    return std::regex_match(std::string(arg), std::regex(pattern));
}

/// The line end of the system's text files and logs.
#ifdef _WIN32
inline constexpr const char* EOL = "\r\n";
#else
inline constexpr const char* EOL = "\n";
#endif

/// A file under tests/fixtures/.
std::filesystem::path fixture(std::string_view name);
/// A file of the sources, such as docs/settings.md.
std::filesystem::path source(std::string_view name);

/// A new folder, removed with its content.
class TemporaryFolder {
public:
    TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    ~TemporaryFolder();

    const std::filesystem::path& path() const { return path_; }
    /// Makes the missing folders too; gives the file's path.
    std::filesystem::path write(const std::filesystem::path& name, std::string_view content) const;

private:
    std::filesystem::path path_;
};

/// Sets an environment variable, or removes it, and puts the old value back.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const support::Text& value);
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment();

private:
    std::string name_;
    support::Text previous_;
};

/// Plays a disk that fills up: writing any file past `bytes` fails. Windows has no such limit for a process: a test
/// skips itself there when it is not SUPPORTED.
class FullDisk {
public:
#ifdef _WIN32
    static constexpr bool SUPPORTED = false;
#else
    static constexpr bool SUPPORTED = true;
#endif
    explicit FullDisk(std::size_t bytes);
    FullDisk(const FullDisk&) = delete;
    ~FullDisk();

private:
    std::size_t previous_[2] = {};
};

/// Records the log from `level` up, each line as "WARN message".
class LogCapture {
public:
    explicit LogCapture(support::LogLevel level = support::LogLevel::Trace);
    ~LogCapture();

    std::vector<std::string> lines() const EXCLUDES(mutex_);
    /// All the lines, each ended by a line feed.
    std::string text() const EXCLUDES(mutex_);

private:
    mutable support::Mutex mutex_;
    std::vector<std::string> lines_ GUARDED_BY(mutex_);
};

} // namespace test
