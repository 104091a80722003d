#pragma once

#include "agent/stomp/client/stomp/OrxAgentStompSessionHandler.h"
#include "agent/system/TaskScheduler.h"

namespace agent {

struct LinkSettings {
    std::string endPointUrl;
    /// The whole value of the header.
    std::optional<support::Secret> authorization;
    std::string sessionId;
    std::chrono::seconds scheduleDelay;
    std::chrono::seconds connectTimeout;
    std::chrono::seconds pingInterval;
    std::size_t maxFrameSize;
};

/// Keeps one session with the backend, for ever: each attempt that fails and each link that is lost schedules one
/// new attempt. Once it connects, it must outlive the scheduler's thread.
class OrxAgentStompClient {
public:
    OrxAgentStompClient(LinkSettings settings, cps::CpsFacade& cps, vitale::VitaleFacade& vitale,
                        TaskScheduler& scheduler);

    /// Starts the first attempt and returns at once.
    void connect();

    const std::string& getEndPointUrl() const { return settings_.endPointUrl; }
    const OrxAgentStompSessionHandler& getSessionHandler() const { return sessionHandler_; }
    const std::string& getSessionId() const { return sessionHandler_.getSessionId(); }

private:
    void scheduleReconnect();
    void attempt();

    const LinkSettings settings_;
    OrxAgentStompSessionHandler sessionHandler_;
    TaskScheduler& taskScheduler_;
    /// Last: its thread ends before what its commands use.
    stomp::CommandThread commands_{"backend-command"};
};

} // namespace agent
