#pragma once

#include "agent/configuration/SettingsFile.h"
#include "platform/Process.h"
#include "support/ProcessProperties.h"

#include <optional>
#include <ostream>

namespace agent {

/// What happens before any setting is read. It writes to the console, since there is no log yet.
class Startup {
public:
    Startup(support::ProcessProperties& properties, platform::ProcessTable& processes, std::ostream& console)
        : properties_(properties), processes_(processes), console_(console) {}

    /// Applies the arguments and prints the diagnostic. Gives the proposed defaults: the installed settings file and
    /// log file, where they exist.
    SettingsMap run(const std::vector<std::string>& arguments);

    /// Unless the process property turns it off. Only once the settings of this start are known to be sound: a start
    /// that cannot succeed must leave the running agent alone. Throws when `port` cannot be had (0 for any).
    /// Holds the start lock from the listing on, until `startIsOver`: two starts that listed each other at once would
    /// end each other.
    void endOtherInstances(std::uint16_t port);

    /// Once this start holds its port, or has failed.
    void startIsOver() { startLock_.reset(); }

    /// Turns the -Dkey=value arguments and the first "orx://" link into process properties.
    void parseArgs(const std::vector<std::string>& arguments);

private:
    void applyLink(std::string_view link);
    void printDiagnostic(const std::vector<std::string>& arguments);
    SettingsMap proposeDefaults();

    support::ProcessProperties& properties_;
    platform::ProcessTable& processes_;
    std::ostream& console_;
    std::optional<platform::StartLock> startLock_;
};

} // namespace agent
