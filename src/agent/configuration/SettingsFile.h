#pragma once

#include <map>
#include <string>

namespace agent {

using SettingsMap = std::map<std::string, std::string>;

/// A YAML settings file, flattened to dotted keys.
struct SettingsFile {
    /// For messages.
    std::string name;
    /// A key without a value is not there.
    SettingsMap values;

    /// Throws OrxAgentException naming the file and the place of the fault.
    static SettingsFile parse(std::string name, const std::string& yaml);
    static SettingsFile read(const std::string& path);
    static SettingsFile carried();
};

} // namespace agent
