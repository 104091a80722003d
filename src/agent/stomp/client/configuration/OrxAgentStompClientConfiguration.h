#pragma once

#include "agent/configuration/Settings.h"
#include "agent/stomp/client/stomp/OrxAgentStompClient.h"

namespace agent {

struct OrxAgentStompClientConfiguration {
    /// Throws for a setting with which no attempt could ever succeed.
    static LinkSettings linkSettings(const Settings& settings);

    /// The link, already connecting through the proxy that HttpProxyManager installed.
    static std::unique_ptr<OrxAgentStompClient> orxAgentWsClient(LinkSettings settings, cps::CpsFacade& cps,
                                                                 vitale::VitaleFacade& vitale,
                                                                 TaskScheduler& scheduler);
};

} // namespace agent
