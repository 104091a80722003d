#include "support/Log.h"

#include "support/Mutex.h"
#include "support/Text.h"

#include <algorithm>
#include <regex>
#include <spdlog/details/os.h>
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
// The compiled library holds the sink base for its own mutex types only.
#include <spdlog/sinks/base_sink-inl.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

namespace support {
namespace {

using spdlog::details::log_msg;

constexpr std::size_t MAX_FILE_SIZE = 10 * 1024 * 1024;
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

/// The one sink of every logger, so that outputs can change while other threads log.
class Outputs final : public spdlog::sinks::base_sink<Mutex> {
public:
    Outputs() { console.set_formatter(formatterFor(logging::CONSOLE_PATTERN)); }
    Mutex& mutex() RETURN_CAPABILITY(mutex_) { return mutex_; }

    spdlog::sinks::stdout_sink_st console GUARDED_BY(mutex_);
    std::unique_ptr<spdlog::sinks::sink> file GUARDED_BY(mutex_);
    std::function<void(LogLevel, std::string_view)> observer GUARDED_BY(mutex_);

private:
    // The sink's own calls hold its mutex.
    void sink_it_(const log_msg& original) override REQUIRES(mutex_) {
        std::string escaped;
        log_msg line = original;
        if (const std::string_view message(original.payload.data(), original.payload.size()); hasControls(message)) {
            escaped = escapedMessage(message);
            line.payload = escaped;
        }
        if (observer)
            observer(static_cast<LogLevel>(line.level), {line.payload.data(), line.payload.size()});
        console.log(line);
        if (file) {
            // Another instance ends this one without warning: nothing may wait in a buffer.
            file->log(line);
            file->flush();
        }
    }
    void flush_() override REQUIRES(mutex_) { console.flush(); }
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
    logger_ = &registry().loggers.try_emplace(name, name, registry().outputs).first->second;
    registry().applyLevel(*logger_);
}

bool Logger::isEnabled(LogLevel level) const {
    return logger_->should_log(toSpdlog(level));
}

void Logger::write(LogLevel level, fmt::string_view format, fmt::format_args args) const {
    if (isEnabled(level))
        logger_->log(toSpdlog(level), spdlog::string_view_t(fmt::vformat(format, args)));
}

namespace logging {

void setConsolePattern(std::string_view pattern) {
    const MutexLock lock(registry().outputs->mutex());
    registry().outputs->console.set_formatter(formatterFor(pattern));
}

void openFile(const std::filesystem::path& file, std::string_view pattern) {
    // The native form: on Windows a narrow name would be read in the ANSI code page.
    auto sink = std::make_unique<spdlog::sinks::rotating_file_sink_st>(file.native(), MAX_FILE_SIZE, KEPT_FILES);
    sink->set_formatter(formatterFor(pattern));
    const MutexLock lock(registry().outputs->mutex());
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
    registry().outputs->flush();
}

} // namespace logging
} // namespace support
