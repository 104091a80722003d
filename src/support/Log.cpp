#include "support/Log.h"

#include "platform/Files.h"
#include "platform/LogFile.h"
#include "support/Mutex.h"
#include "support/Text.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <regex>
#include <spdlog/details/null_mutex.h>
#include <spdlog/details/os.h>
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <system_error>
#include <thread>

namespace support {
namespace {

using spdlog::details::log_msg;

constexpr std::size_t KEPT_FILES = 7;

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
        return std::string(names[line.level]);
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

/// The log file, rolled over past its size: the oldest file goes and the others move up. A roll that fails (a rolled
/// file held open by another program, a folder in the way) loses nothing: writing goes on at the end of the file,
/// the reason is told once in it, and the roll is tried again once the file has grown by another tenth.
class RollingFile final : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
public:
    RollingFile(std::filesystem::path file, std::size_t rollSize)
        : file_(std::move(file)), rollSize_(rollSize), stream_(platform::logfile::openForAppending(file_)) {
        std::error_code unknown;
        size_ = static_cast<std::size_t>(std::filesystem::file_size(file_, unknown));
        if (unknown)
            size_ = 0;
    }
    RollingFile(const RollingFile&) = delete;
    ~RollingFile() override {
        if (stream_)
            std::fclose(stream_);
    }

private:
    void sink_it_(const log_msg& line) override {
        spdlog::memory_buf_t text;
        formatter_->format(line, text);
        if (size_ > 0 && size_ + text.size() > nextRoll()) {
            if (std::optional<std::string> failure = roll()) {
                failedAt_ = size_;
                if (std::exchange(failure_, *failure) != *failure)
                    tell(line, "The log cannot be rolled over (" + *failure + "): it goes on in this file");
            } else {
                failedAt_.reset();
                failure_.clear();
            }
        }
        append(text);
    }
    void flush_() override {
        if (stream_)
            std::fflush(stream_);
    }

    std::size_t nextRoll() const { return failedAt_ ? *failedAt_ + rollSize_ / 10 : rollSize_; }

    void append(const spdlog::memory_buf_t& text) {
        // Only when a roll could neither go through nor put the file back.
        if (!stream_ && !reopen())
            return;
        // Another instance ends this one without warning: nothing may wait in a buffer.
        if (std::fwrite(text.data(), 1, text.size(), stream_) == text.size() && std::fflush(stream_) == 0)
            size_ += text.size();
        else
            std::clearerr(stream_);
    }

    void tell(const log_msg& cause, const std::string& message) {
        const std::string escaped = escapeControls(message);
        log_msg line(cause.time, {}, ROLLING_FILE, spdlog::level::warn, escaped);
        line.thread_id = cause.thread_id;
        spdlog::memory_buf_t text;
        formatter_->format(line, text);
        append(text);
    }

    /// "dizirizadev.log" becomes "dizirizadev.3.log".
    std::filesystem::path rolled(std::size_t index) const {
        return file_.parent_path() / (file_.stem().native() + platform::toPath("." + std::to_string(index)).native() +
                                      file_.extension().native());
    }

    /// Gives why it failed.
    std::optional<std::string> roll() {
        // Up to the first free place only: the files past it are older and stay.
        std::size_t free = 1;
        for (std::error_code unknown; free < KEPT_FILES; ++free) {
            if (std::filesystem::symlink_status(rolled(free), unknown).type() == std::filesystem::file_type::not_found)
                break;
        }
        try {
            for (std::size_t index = free; index > 1; --index)
                platform::logfile::move(rolled(index - 1), rolled(index));
        } catch (const std::exception& failure) {
            return failure.what();
        }
        // Windows renames no open file that was not opened for it.
        std::fclose(std::exchange(stream_, nullptr));
        try {
            platform::logfile::move(file_, rolled(1));
        } catch (const std::exception& failure) {
            reopen();
            return failure.what();
        }
        if (reopen()) {
            size_ = 0;
            return std::nullopt;
        }
        // Back in its place, so that the next lines follow it.
        std::string failure = reopenFailure_;
        try {
            platform::logfile::move(rolled(1), file_);
            reopen();
        } catch (const std::exception&) {
            // The next line tries to open the file again.
        }
        return failure;
    }

    bool reopen() {
        try {
            stream_ = platform::logfile::openForAppending(file_);
            return true;
        } catch (const std::exception& failure) {
            reopenFailure_ = failure.what();
            return false;
        }
    }

    static constexpr std::string_view ROLLING_FILE = "fr.dizirizadev.support.RollingFile";

    const std::filesystem::path file_;
    const std::size_t rollSize_;
    std::FILE* stream_;
    std::size_t size_ = 0;
    /// The size at the last roll that failed, and why.
    std::optional<std::size_t> failedAt_;
    std::string failure_;
    std::string reopenFailure_;
};

/// The outputs of every logger, which can change while other threads log. A line that repeats the one before is
/// counted rather than written, so that a flood (the same frame sent without end) costs a few lines and keeps the
/// lines before it in the log: the same logger, level and message, or a run of more than a few lines of one format
/// (a flood's lines may differ in a counter or a name). The count is written at the next other line, after a quiet
/// moment, or at a flush.
class Outputs {
public:
    Outputs() { console.set_formatter(formatterFor(logging::CONSOLE_PATTERN)); }
    Mutex& mutex() RETURN_CAPABILITY(mutex_) { return mutex_; }

    void write(const spdlog::logger& logger, LogLevel level, std::string_view format, std::string_view message)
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
            if (run_.counts(line, format)) {
                run_.last = line.time;
                if (++run_.counted == 1)
                    watchForQuiet();
                return;
            }
            endRun();
            run_.take(line, format);
            emit(line);
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "A line could not be logged: %s\n", failure.what());
        }
    }

    void flushHeld() REQUIRES(mutex_) {
        endRun();
        console.flush();
        if (file)
            file->flush();
    }

    spdlog::sinks::stdout_sink_st console GUARDED_BY(mutex_);
    std::unique_ptr<RollingFile> file GUARDED_BY(mutex_);
    std::function<void(LogLevel, std::string_view)> observer GUARDED_BY(mutex_);

private:
    /// Past it, the next line of the same format is no longer written whole.
    static constexpr std::size_t WHOLE_LINES = 10;
    static constexpr std::chrono::seconds QUIET{1};

    struct Run {
        std::string logger;
        spdlog::level::level_enum level = spdlog::level::off;
        std::string format;
        std::string message;
        spdlog::log_clock::time_point last;
        const char* threadName = nullptr;
        std::size_t threadId = 0;
        std::size_t written = 0;
        std::size_t counted = 0;

        bool goesOn(const log_msg& line, std::string_view lineFormat) const {
            return written > 0 && line.level == level && line.time - last < QUIET && lineFormat == format &&
                   std::string_view(line.logger_name.data(), line.logger_name.size()) == logger;
        }
        bool counts(const log_msg& line, std::string_view lineFormat) const {
            return goesOn(line, lineFormat) &&
                   (written >= WHOLE_LINES || std::string_view(line.payload.data(), line.payload.size()) == message);
        }
        void take(const log_msg& line, std::string_view lineFormat) {
            written = goesOn(line, lineFormat) ? written + 1 : 1;
            logger.assign(line.logger_name.data(), line.logger_name.size());
            level = line.level;
            format.assign(lineFormat);
            message.assign(line.payload.data(), line.payload.size());
            last = line.time;
            threadName = support::threadName;
            threadId = line.thread_id;
        }
    };

    void emit(const log_msg& line) REQUIRES(mutex_) {
        console.log(line);
        if (file)
            file->log(line);
    }

    void endRun() REQUIRES(mutex_) {
        if (run_.counted == 0)
            return;
        const std::string message = fmt::format("… {} more like it", std::exchange(run_.counted, 0));
        log_msg line(run_.last, {}, run_.logger, run_.level, message);
        line.thread_id = run_.threadId;
        // The count may be written on another thread than its lines.
        const char* const own = std::exchange(threadName, run_.threadName);
        emit(line);
        threadName = own;
    }

    /// A thread of its own, asleep but while a count waits.
    void watchForQuiet() REQUIRES(mutex_) {
        if (!watching_) {
            try {
                std::thread([this] {
                    const MutexLock lock(mutex_);
                    for (;;) {
                        if (run_.counted == 0)
                            quiet_.wait(mutex_);
                        else if (const auto quietFor = spdlog::log_clock::now() - run_.last; quietFor >= QUIET)
                            endRun();
                        else
                            quiet_.waitFor(mutex_, QUIET - quietFor);
                    }
                }).detach();
                watching_ = true;
            } catch (const std::system_error&) {
                // The count waits for the next other line, or for the flush at the stop.
            }
        }
        quiet_.notifyOne();
    }

    Mutex mutex_;
    ConditionVariable quiet_;
    bool watching_ GUARDED_BY(mutex_) = false;
    Run run_ GUARDED_BY(mutex_);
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
    return logger_->should_log(toSpdlog(level));
}

void Logger::write(LogLevel level, fmt::string_view format, fmt::format_args args) const {
    if (isEnabled(level))
        registry().outputs->write(*logger_, level, {format.data(), format.size()}, fmt::vformat(format, args));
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
