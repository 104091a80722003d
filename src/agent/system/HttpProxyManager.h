#pragma once

#include "agent/configuration/Settings.h"

namespace agent {

struct HttpProxyManager {
    /// Makes the proxy of the process properties, or none, that of every outgoing connection of the process.
    static void install(const Settings& settings);
};

} // namespace agent
