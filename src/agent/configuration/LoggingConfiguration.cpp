/*
 * Applies the console pattern, the log file and the levels, in that order. A log file that fails
 * to open is reported and passed over, while an unknown level is rejected through the settings.
 */
#include "agent/configuration/LoggingConfiguration.h"

#include "agent/configuration/Keys.h"
#include "platform/Files.h"
#include "support/Log.h"

namespace agent {
namespace {

using support::LogLevel;
namespace logging = support::logging;

const support::Logger logger{"fr.dizirizadev.agent.configuration.LoggingConfiguration"};

LogLevel levelOf(const Settings& settings, const std::string& key) {
    static const std::map<std::string, LogLevel> levels = {{"trace", LogLevel::Trace}, {"debug", LogLevel::Debug},
                                                           {"info", LogLevel::Info},   {"warn", LogLevel::Warn},
                                                           {"error", LogLevel::Error}, {"off", LogLevel::Off}};
    // The value is matched in any case, so "DEBUG" works like "debug".
    const auto level = levels.find(support::toLower(settings.text(key)));
    // Relies on reject not returning: past this point the iterator must point at an entry.
    if (level == levels.end())
        settings.reject(key, "trace, debug, info, warn, error or off");
    return level->second;
}

} // namespace

void configureLogging(const Settings& settings) {
    logging::setConsolePattern(settings.text(keys::LOG_CONSOLE_PATTERN, logging::CONSOLE_PATTERN));

    // Without a file name, no file is opened.
    if (const std::string file = settings.text(keys::LOG_FILE); !file.empty()) {
        try {
            logging::openFile(platform::toPath(file), settings.text(keys::LOG_FILE_PATTERN, logging::FILE_PATTERN));
        } catch (const std::exception& failure) {
            logger.error("Cannot write the log file {} ({}): {}", file, keys::LOG_FILE, failure.what());
        }
    }

    const std::string_view prefix = keys::LOG_LEVEL_PREFIX;
    std::map<std::string, LogLevel> levels;
    // "logging.level.a.b" set to "warn" becomes the entry "a.b" with Warn. The map is filled
    // before it is handed over, so a rejected value leaves the levels in force untouched.
    for (const std::string& key : settings.keysStartingWith(prefix))
        levels[key.substr(prefix.size())] = levelOf(settings, key);
    logging::setLevels(std::move(levels));
}

} // namespace agent
