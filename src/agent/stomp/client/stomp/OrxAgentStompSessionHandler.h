#pragma once

#include "agent/model/OrxAgentRequest.h"
#include "agent/model/OrxAgentResponse.h"
#include "agent/stomp/StompSession.h"
#include "cps/CpsFacade.h"
#include "vitale/VitaleFacade.h"

#include <atomic>

namespace agent {

/// The agent's side of every session with the backend: runs each command against the cards and answers it.
class OrxAgentStompSessionHandler final : public stomp::StompSessionHandler {
public:
    static constexpr std::string_view CPS = "cps";
    static constexpr std::string_view VITALE = "vitale";

    OrxAgentStompSessionHandler(cps::CpsFacade& cps, vitale::VitaleFacade& vitale, std::string sessionId,
                                std::function<void()> scheduleReconnect);

    void afterConnected(stomp::StompSession& session) override;
    void handleMessage(stomp::StompSession& session, const stomp::StompFrame& frame) override;
    void handleTransportError(TransportError kind, const std::string& message) override;

    // From any thread.
    bool isConnected() const { return connected_; }
    const std::string& getSessionId() const { return sessionId_; }

private:
    void handleFrame(stomp::StompSession& session, const support::Text& destination, const OrxAgentRequest& request);
    void handleException(stomp::StompSession& session, const support::Text& destination, const std::exception& failure);

    /// The reply, without its session id.
    OrxAgentResponse _handleRequest(const OrxAgentRequest& request);
    OrxAgentResponse login(const OrxAgentRequest& request);
    OrxAgentResponse sign(const OrxAgentRequest& request);

    support::Text replyDestination(const support::Text& destination) const;

    cps::CpsFacade& cps_;
    vitale::VitaleFacade& vitale_;
    const std::string sessionId_;
    std::function<void()> scheduleReconnect_;
    std::atomic<bool> connected_ = false;
};

} // namespace agent
