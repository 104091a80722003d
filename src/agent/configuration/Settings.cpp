#include "agent/configuration/Settings.h"

#include "agent/OrxAgentException.h"
#include "agent/configuration/Keys.h"
#include "support/Log.h"

namespace agent {
namespace {

const support::Logger logger{"fr.dizirizadev.agent.configuration.Settings"};

/// For one key; what stops placeholders that refer to each other.
constexpr int MAX_PLACEHOLDERS = 64;

/// The first `wanted` outside any braces.
std::size_t findOutsideBraces(std::string_view text, char wanted) {
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == wanted && depth == 0)
            return i;
        depth += (text[i] == '{') - (text[i] == '}');
    }
    return std::string_view::npos;
}

} // namespace

Settings::Settings(support::ProcessProperties& properties, SettingsFile file, SettingsMap defaults)
    : properties_(properties), file_(std::move(file)), defaults_(std::move(defaults)) {}

Settings Settings::load(support::ProcessProperties& properties, SettingsMap defaults) {
    const support::Text location = Settings(properties, {}, defaults).find(keys::CONFIG_LOCATION);
    return {properties, location ? SettingsFile::read(*location) : SettingsFile::carried(), std::move(defaults)};
}

support::Text Settings::find(const std::string& key) const {
    Resolution resolution{key};
    return resolve(key, resolution);
}

std::string Settings::text(const std::string& key, std::string_view fallback) const {
    return find(key).value_or(std::string(fallback));
}

std::int32_t Settings::integer(const std::string& key, std::int32_t fallback) const {
    const support::Text value = find(key);
    if (!value)
        return fallback;
    const auto number = support::parseInteger<std::int32_t>(support::trim(*value));
    if (!number)
        reject(key, "a whole number");
    return *number;
}

std::int32_t Settings::integer(const std::string& key, std::int32_t fallback, std::int32_t lowest,
                               std::int32_t highest) const {
    const std::int32_t number = integer(key, fallback);
    if (number >= lowest && number <= highest)
        return number;
    logger.warn("{} is {}, outside {} to {}: {} is used instead", key, number, lowest, highest, fallback);
    return fallback;
}

bool Settings::flag(const std::string& key, bool fallback) const {
    const support::Text value = find(key);
    if (!value)
        return fallback;
    const std::string word = support::toLower(support::trim(*value));
    if (word == "true" || word == "yes" || word == "on" || word == "1")
        return true;
    if (word == "false" || word == "no" || word == "off" || word == "0")
        return false;
    reject(key, "true or false");
}

std::set<std::string> Settings::keysStartingWith(std::string_view prefix) const {
    std::set<std::string> found;
    for (const SettingsMap& source : {myProps_, properties_.all(), file_.values, defaults_}) {
        for (const auto& entry : source) {
            if (entry.first.starts_with(prefix))
                found.insert(entry.first);
        }
    }
    return found;
}

void Settings::reject(const std::string& key, std::string_view expected) const {
    const std::optional<Value> value = lookUp(key, key);
    throw OrxAgentException(
        fmt::format("Invalid setting {} ({}): expected {}", key, value ? value->origin : "not set", expected));
}

void Settings::putOverride(const std::string& key, std::string value) {
    myProps_[key] = std::move(value);
}

std::optional<Settings::Value> Settings::lookUp(const std::string& name, const std::string& forKey) const {
    if (const auto entry = myProps_.find(name); entry != myProps_.end())
        return Value{entry->second, "myProps", false};

    if (const support::Text property = properties_.get(name)) {
        if (!properties_.isFromLink(name))
            return Value{*property, "process property", true};
        // An installed file may feed a key that a link may not set from a placeholder that names one it may.
        if (keys::isOpenToLinks(forKey))
            return Value{*property, "launch link", false};
        logger.warn("{} of the launch link is ignored for {}", name, forKey);
    }

    if (const auto entry = file_.values.find(name); entry != file_.values.end())
        return Value{entry->second, file_.name, true};
    if (const auto entry = defaults_.find(name); entry != defaults_.end())
        return Value{entry->second, "default", false};
    return std::nullopt;
}

support::Text Settings::resolve(const std::string& name, Resolution& resolution) const {
    const std::optional<Value> value = lookUp(name, resolution.key);
    if (!value)
        return std::nullopt;
    return value->expandable ? expand(value->text, resolution) : value->text;
}

std::string Settings::expand(std::string_view text, Resolution& resolution) const {
    std::string result;
    for (std::size_t start; (start = text.find("${")) != text.npos;) {
        const std::string_view inside = text.substr(start + 2);
        const std::size_t end = findOutsideBraces(inside, '}');
        if (end == inside.npos)
            break;
        if (++resolution.placeholders > MAX_PLACEHOLDERS)
            reject(resolution.key, "placeholders that do not refer to each other");

        const std::string_view placeholder = inside.substr(0, end);
        const std::size_t colon = findOutsideBraces(placeholder, ':');
        const support::Text value = resolve(std::string(placeholder.substr(0, colon)), resolution);
        if (!value && colon == placeholder.npos)
            reject(resolution.key, "a value or a fallback for each of its placeholders");

        result.append(text.substr(0, start)) += value ? *value : expand(placeholder.substr(colon + 1), resolution);
        text = inside.substr(end + 1);
    }
    return result.append(text);
}

} // namespace agent
