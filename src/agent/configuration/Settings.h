#pragma once

#include "agent/configuration/SettingsFile.h"
#include "support/ProcessProperties.h"

#include <set>

namespace agent {

/// The settings by key. From the highest precedence down: overrides, process properties, the settings file, defaults.
/// A value may hold placeholders, ${name} or ${name:fallback}.
/// A value that cannot be used raises an OrxAgentException that names the key and where it was set, never the value.
class Settings {
public:
    Settings(support::ProcessProperties& properties, SettingsFile file, SettingsMap defaults = {});

    /// With the file that a process property or a default names, else with the one carried in the program.
    static Settings load(support::ProcessProperties& properties, SettingsMap defaults);

    support::Text find(const std::string& key) const;
    std::string text(const std::string& key, std::string_view fallback = {}) const;
    std::int32_t integer(const std::string& key, std::int32_t fallback) const;
    /// A number outside `lowest` to `highest` gives a warning that names the key, and the fallback.
    std::int32_t integer(const std::string& key, std::int32_t fallback, std::int32_t lowest,
                         std::int32_t highest) const;
    bool flag(const std::string& key, bool fallback) const;
    std::set<std::string> keysStartingWith(std::string_view prefix) const;

    /// Raises the error for a key whose value is not what its reader `expected`.
    [[noreturn]] void reject(const std::string& key, std::string_view expected) const;

    void putOverride(const std::string& key, std::string value);
    support::ProcessProperties& properties() const { return properties_; }

private:
    struct Value {
        std::string text;
        std::string origin;
        bool expandable;
    };
    struct Resolution {
        const std::string& key;
        int placeholders = 0;
    };

    std::optional<Value> lookUp(const std::string& name, const std::string& forKey) const;
    support::Text resolve(const std::string& name, Resolution& resolution) const;
    std::string expand(std::string_view text, Resolution& resolution) const;

    SettingsMap myProps_;
    support::ProcessProperties& properties_;
    SettingsFile file_;
    SettingsMap defaults_;
};

} // namespace agent
