#pragma once

#include "agent/configuration/Settings.h"
#include "agent/stomp/client/stomp/OrxAgentStompClient.h"

namespace agent {

struct OrxAgentStompClientConfiguration {
    /// Throws for a setting with which no attempt could ever succeed.
    static LinkSettings linkSettings(const Settings& settings);

    /// The link, already connecting.
    static std::unique_ptr<OrxAgentStompClient> orxAgentWsClient(const Settings& settings, cps::CpsFacade& cps,
                                                                 vitale::VitaleFacade& vitale,
                                                                 TaskScheduler& scheduler);
};

} // namespace agent
