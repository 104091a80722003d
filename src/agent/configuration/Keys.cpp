#include "agent/configuration/Keys.h"

#include "agent/configuration/I4jConfiguration.h"

#include <algorithm>

namespace agent::keys {

bool isClosedToLinks(std::string_view key) {
    static constexpr std::string_view closed[] = {// Native code and its settings, with the placeholders that feed them.
                                                  CPS_MODULE_PATH, "cps.module.path", VITALE_LIB_FILE_PATH,
                                                  "vitale.libFilePath", VITALE_INI_FILE_PATH, "vitale.iniFilePath",
                                                  // Files and folders.
                                                  I4jConfiguration::ORVALA_ZUZER_HOME, USER_HOME, USER_DIR,
                                                  RUNTIME_HOME, CONFIG_LOCATION, "orvala.logFilePath",
                                                  // Hosts.
                                                  BASE_URL, "orx.url", PROXY_HOST, PROXY_PORT, PROBE_URL,
                                                  // What a faulty backend may make the agent hold or wait for.
                                                  MAX_FRAME_SIZE, PING_INTERVAL};
    return key.starts_with("logging.") || std::ranges::count(closed, key) > 0;
}

} // namespace agent::keys
