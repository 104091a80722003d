#pragma once

#include <string_view>

/// The keys of the settings and of the process properties.
namespace agent::keys {

inline constexpr const char* BASE_URL = "orvala-zuzer.agent.backend.baseUrl";
inline constexpr const char* AUTH_USER = "orvala-zuzer.agent.backend.auth.user";
inline constexpr const char* AUTH_PASSWORD = "orvala-zuzer.agent.backend.auth.password";
inline constexpr const char* AUTH_BASIC = "orvala-zuzer.agent.backend.auth.basic";
inline constexpr const char* CONNECT_TIMEOUT = "orvala-zuzer.agent.backend.connectTimeout";
inline constexpr const char* PING_INTERVAL = "orvala-zuzer.agent.backend.pingInterval";
inline constexpr const char* MAX_FRAME_SIZE = "orvala-zuzer.agent.backend.maxFrameSize";
inline constexpr const char* SCHEDULE_DELAY = "orvala-zuzer.agent.scheduleDelay";
inline constexpr const char* SESSION_ID = "orvala-zuzer.agent.sessionId";
inline constexpr const char* SINGLE_INSTANCE = "orvala-zuzer.agent.singleInstance";
inline constexpr const char* PROBE_URL = "orvala-zuzer.agent.diagnosis.probeUrl";

inline constexpr const char* CPS_MODULE_PATH = "orvala-zuzer.cps.module.path";
inline constexpr const char* CPS_PIN_PROVIDER = "orvala-zuzer.cps.pinProvider";
inline constexpr const char* CPS_PIN_PROVIDER_SYSTRAY = "orvala-zuzer.cps.pinProvider.systray";
inline constexpr const char* VITALE_LIB_FILE_PATH = "orvala-zuzer.vitale.libFilePath";
inline constexpr const char* VITALE_INI_FILE_PATH = "orvala-zuzer.vitale.iniFilePath";
inline constexpr const char* VITALE_DIALOG_PROVIDER = "orvala-zuzer.vitale.dialogProvider";

inline constexpr const char* CONFIG_LOCATION = "config.location";
inline constexpr const char* SERVER_PORT = "server.port";
inline constexpr const char* LOG_FILE = "logging.file.name";
inline constexpr const char* LOG_CONSOLE_PATTERN = "logging.pattern.console";
inline constexpr const char* LOG_FILE_PATTERN = "logging.pattern.file";
inline constexpr const char* LOG_LEVEL_PREFIX = "logging.level.";

inline constexpr const char* PROXY_HOST = "http.proxyHost";
inline constexpr const char* PROXY_PORT = "http.proxyPort";
inline constexpr const char* RUNTIME_HOME = "runtime.home";
inline constexpr const char* USER_DIR = "user.dir";
inline constexpr const char* USER_HOME = "user.home";

/// Any web page can open a launch link: these are the only keys it may set, none of which chooses native code to load,
/// a file to read or write, a host to talk to, what is logged, whether the other running agents are ended, or how much
/// a backend may make the agent hold or wait for. docs/settings.md lists the same.
inline constexpr std::string_view LINK_KEYS[] = {SESSION_ID,
                                                 AUTH_USER,
                                                 AUTH_PASSWORD,
                                                 AUTH_BASIC,
                                                 CONNECT_TIMEOUT,
                                                 SCHEDULE_DELAY,
                                                 CPS_PIN_PROVIDER,
                                                 CPS_PIN_PROVIDER_SYSTRAY,
                                                 VITALE_DIALOG_PROVIDER,
                                                 SERVER_PORT};

bool isOpenToLinks(std::string_view key);

} // namespace agent::keys
