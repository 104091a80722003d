#include "support/Log.h"

#include "support/Mutex.h"
#include "support/RepeatCounter.h"
#include "support/RollingFile.h"
#include "support/Text.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <regex>
#include <spdlog/details/os.h>
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <system_error>
#include <thread>

namespace support {
namespace {

using spdlog::details::log_msg;

thread_local const char* threadName = nullptr;

spdlog::level::level_enum toSpdlog(LogLevel level) {
    return level == LogLevel::Off ? spdlog::level::off : static_cast<spdlog::level::level_enum>(level);
}

/// Cuts packages down to their initial, from the left, until the name fits; the class name stays whole.
std::string shortened(std::string_view name, std::size_t length) {
    std::string initials;
    for (std::size_t dot; initials.size() + name.size() > length && (dot = name.find('.')) != name.npos;) {
        initials.append({name.front(), '.'});
        name.remove_prefix(dot + 1);
    }
    return initials.append(name);
}

/// A conversion word that spdlog has no flag for.
class Word final : public spdlog::custom_flag_formatter {
public:
    using Render = std::function<std::string(const log_msg&)>;
    explicit Word(Render render) : render_(std::move(render)) {}

    void format(const log_msg& line, const std::tm&, spdlog::memory_buf_t& out) override {
        std::string text = render_(line);
        if (text.size() < padinfo_.width_) {
            const bool padLeft = padinfo_.side_ == spdlog::details::padding_info::pad_side::left;
            text.insert(padLeft ? 0 : text.size(), padinfo_.width_ - text.size(), ' ');
        }
        out.append(text);
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<Word>(render_); }

private:
    Render render_;
};

std::string dateFlags(std::string layout) {
    constexpr std::pair<const char*, const char*> flags[] = {{"yyyy", "%Y"}, {"MM", "%m"},  {"dd", "%d"}, {"HH", "%H"},
                                                             {"mm", "%M"},   {"SSS", "%e"}, {"ss", "%S"}};
    for (const auto& [letters, flag] : flags)
        layout = replaceAll(layout, letters, flag);
    return layout;
}

/// Settings files give patterns in the %word{option} style; spdlog wants one-letter flags.
std::unique_ptr<spdlog::formatter> formatterFor(std::string_view pattern) {
    const std::regex conversion(R"(%(-?\d{0,2})([a-z]*)(?:\{([^}]*)\})?)");
    std::size_t loggerLength = std::string::npos;
    std::string flags;
    std::string rest(pattern);
    for (std::smatch match; std::regex_search(rest, match, conversion); rest = match.suffix()) {
        const std::string word = match[2];
        const std::string percent = '%' + match[1].str();
        flags += match.prefix();
        if (word == "d" || word == "date") {
            flags += dateFlags(match[3].matched ? match[3].str() : "yyyy-MM-dd HH:mm:ss,SSS");
        } else if (word == "thread" || word == "t") {
            flags += percent + 't';
        } else if (word == "level" || word == "p") {
            flags += percent + 'l';
        } else if (word == "logger" || word == "c") {
            flags += percent + 'n';
            loggerLength = parseInteger<std::size_t>(match[3].str()).value_or(loggerLength);
        } else if (word == "msg" || word == "message" || word == "m") {
            flags += percent + 'v';
        } else if (word == "n") {
            flags += spdlog::details::os::default_eol;
        } else {
            flags += replaceAll(match.str(), "%", "%%");
        }
    }

    auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::local, "");
    formatter->add_flag<Word>(
        't', [](const log_msg& line) { return threadName ? threadName : "thread-" + std::to_string(line.thread_id); });
    formatter->add_flag<Word>('l', [](const log_msg& line) {
        constexpr const char* names[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR"};
        return std::string(static_cast<std::size_t>(line.level) < std::size(names) ? names[line.level] : "ERROR");
    });
    formatter->add_flag<Word>('n', [loggerLength](const log_msg& line) {
        return shortened({line.logger_name.data(), line.logger_name.size()}, loggerLength);
    });
    formatter->set_pattern(flags + rest);
    return formatter;
}

/// Messages carry texts from outside (the backend, a launch link, cards and their libraries), whose line ends would
/// write lines of their choosing. A line break followed by white space stays: it begins a failure's frame or a member
/// of an indented record, and a line that starts with white space continues the one before; it cannot pass for a
/// line of the log.
std::string escapedMessage(std::string_view message) {
    std::string text;
    std::size_t start = 0;
    for (std::size_t at = message.find('\n'); at != message.npos; at = message.find('\n', at + 1)) {
        if (at + 1 < message.size() && (message[at + 1] == ' ' || message[at + 1] == '\t')) {
            text.append(escapeControls(message.substr(start, at - start))).append(message.substr(at, 2));
            start = at + 2;
        }
    }
    return text.append(escapeControls(message.substr(start)));
}

bool hasControls(std::string_view text) {
    return std::ranges::any_of(text, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F || byte == 0xC2;
    });
}

/// The outputs of every logger, which can change while other threads log. Lines of a Repeats site may be counted
/// rather than written (see RepeatCounter); a count due for quiet is written by a thread of its own, asleep but while a
/// count waits.
class Outputs {
public:
    Outputs() { console.set_formatter(formatterFor(logging::CONSOLE_PATTERN)); }
    Mutex& mutex() RETURN_CAPABILITY(mutex_) { return mutex_; }

    void write(const spdlog::logger& logger, LogLevel level, const Repeats* site, std::string_view message)
        EXCLUDES(mutex_) {
        std::string escaped;
        if (hasControls(message))
            message = escaped = escapedMessage(message);
        const log_msg line(logger.name(), toSpdlog(level), message);
        const MutexLock lock(mutex_);
        // Whatever logs, a destructor as well, must not fail for it.
        try {
            if (observer)
                observer(level, message);
            if (site) {
                std::optional<RepeatCounter::Count> due;
                if (const std::size_t counted = counter_.counts(*site, line, threadName, due)) {
                    // The watch wakes at the time it knew of, and looks again.
                    if (counted == 1)
                        watchForQuiet();
                    return;
                }
                if (due)
                    emit(*due);
            }
            emit(line);
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "A line could not be logged: %s\n", failure.what());
        }
    }

    void flushHeld() REQUIRES(mutex_) {
        for (const RepeatCounter::Count& count : counter_.takeAll())
            emit(count);
        console.flush();
        if (file)
            file->flush();
    }

    spdlog::sinks::stdout_sink_st console GUARDED_BY(mutex_);
    std::unique_ptr<RollingFile> file GUARDED_BY(mutex_);
    std::function<void(LogLevel, std::string_view)> observer GUARDED_BY(mutex_);

private:
    void emit(const log_msg& line) REQUIRES(mutex_) {
        console.log(line);
        if (file)
            file->log(line);
    }

    void emit(const RepeatCounter::Count& count) REQUIRES(mutex_) {
        log_msg line(count.time, {}, count.logger, count.level, count.message);
        line.thread_id = count.threadId;
        // The count may be written on another thread than its lines.
        const char* const own = std::exchange(threadName, count.threadName);
        emit(line);
        threadName = own;
    }

    void watchForQuiet() REQUIRES(mutex_) {
        if (!watching_) {
            try {
                std::thread([this] { writeQuietCounts(); }).detach();
                watching_ = true;
            } catch (const std::system_error&) {
                // The counts wait for the next line of their site, or for the flush at the stop.
            }
        }
        quiet_.notifyOne();
    }

    void writeQuietCounts() EXCLUDES(mutex_) {
        const MutexLock lock(mutex_);
        for (;;) {
            // As for a line of its own: what fails here must not end the process.
            try {
                const std::optional<spdlog::log_clock::time_point> next = counter_.nextQuiet();
                if (!next) {
                    quiet_.wait(mutex_);
                } else if (const auto now = spdlog::log_clock::now(); now >= *next) {
                    for (const RepeatCounter::Count& count : counter_.takeQuiet(now))
                        emit(count);
                } else {
                    quiet_.waitFor(mutex_, *next - now);
                }
            } catch (const std::exception& failure) {
                std::fprintf(stderr, "A count of lines could not be logged: %s\n", failure.what());
            }
        }
    }

    Mutex mutex_;
    ConditionVariable quiet_;
    bool watching_ GUARDED_BY(mutex_) = false;
    RepeatCounter counter_ GUARDED_BY(mutex_);
};

struct Registry {
    const std::shared_ptr<Outputs> outputs = std::make_shared<Outputs>();
    Mutex mutex;
    std::map<std::string, spdlog::logger> loggers GUARDED_BY(mutex);
    std::map<std::string, LogLevel> levels GUARDED_BY(mutex);

    void applyLevel(spdlog::logger& logger) const REQUIRES(mutex) {
        std::string name = logger.name();
        for (std::size_t dot; !levels.contains(name) && (dot = name.rfind('.')) != name.npos;)
            name.erase(dot);
        const auto level = levels.find(levels.contains(name) ? name : "root");
        logger.set_level(toSpdlog(level == levels.end() ? LogLevel::Info : level->second));
    }
};

Registry& registry() {
    // Never destroyed: exit handlers and other threads log until the very end.
    static Registry& instance = *new Registry;
    return instance;
}

} // namespace

Logger::Logger(const std::string& name) {
    const MutexLock lock(registry().mutex);
    logger_ = &registry().loggers.try_emplace(name, name).first->second;
    registry().applyLevel(*logger_);
}

bool Logger::isEnabled(LogLevel level) const {
    return level != LogLevel::Off && logger_->should_log(toSpdlog(level));
}

void Logger::write(LogLevel level, const Repeats* site, fmt::string_view format, fmt::format_args args) const {
    if (isEnabled(level))
        registry().outputs->write(*logger_, level, site, fmt::vformat(format, args));
}

namespace logging {

void setConsolePattern(std::string_view pattern) {
    const MutexLock lock(registry().outputs->mutex());
    registry().outputs->console.set_formatter(formatterFor(pattern));
}

void openFile(const std::filesystem::path& file, std::string_view pattern, std::size_t rollSize) {
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path());
    auto sink = std::make_unique<RollingFile>(file, rollSize);
    sink->set_formatter(formatterFor(pattern));
    const MutexLock lock(registry().outputs->mutex());
    registry().outputs->flushHeld();
    registry().outputs->file = std::move(sink);
}

void startIsOver() {
    const MutexLock lock(registry().outputs->mutex());
    if (registry().outputs->file)
        registry().outputs->file->endStart();
}

void setLevels(std::map<std::string, LogLevel> levels) {
    const MutexLock lock(registry().mutex);
    registry().levels = std::move(levels);
    for (auto& [name, logger] : registry().loggers)
        registry().applyLevel(logger);
}

void setThreadName(const char* name) {
    threadName = name;
}

void observe(std::function<void(LogLevel, std::string_view)> observer) {
    const MutexLock lock(registry().outputs->mutex());
    registry().outputs->observer = std::move(observer);
}

void flush() {
    const MutexLock lock(registry().outputs->mutex());
    registry().outputs->flushHeld();
}

} // namespace logging
} // namespace support
