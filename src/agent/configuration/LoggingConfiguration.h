#pragma once

#include "agent/configuration/Settings.h"

namespace agent {

/// Applies the "logging." settings. A log file that cannot be opened is reported on the console; the agent runs on.
void configureLogging(const Settings& settings);

} // namespace agent
