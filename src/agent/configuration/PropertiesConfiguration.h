#pragma once

#include "agent/configuration/Settings.h"
#include "platform/System.h"

namespace agent {

/// Container settings that no file or property can change.
struct OrvalaZuzerProperties {
    static constexpr std::pair<const char*, const char*> FIXED[] = {{"json.writer.inclusion", "non-null"},
                                                                    {"json.reader.keepDateOffsets", "true"}};
};

/// Completes the settings with the paths of the installation folder, before any component reads them.
class PropertiesConfiguration {
public:
    explicit PropertiesConfiguration(platform::OperatingSystem system = platform::OperatingSystem::current())
        : system_(std::move(system)) {}

    /// Listens for the environment-prepared event.
    void onApplicationEvent(Settings& settings) const;

    /// For this start: the default paths of the keys that are still empty.
    void updatePropertiesInMemory(Settings& settings, const std::string& home) const;
    /// For the next starts: concrete paths in place of the placeholders of the installed file.
    void updateApplicationYml(const std::string& home) const;

    // To be appended to the installation folder.
    std::string getCpsLibName() const;
    std::string getApiLecLibName() const;
    std::string getApiLecIniName() const;

    std::string getLogPath(const std::string& home) const;

private:
    /// With the system's separators.
    std::string native(std::string_view path) const;

    platform::OperatingSystem system_;
};

} // namespace agent
