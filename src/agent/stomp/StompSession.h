#pragma once

#include "agent/stomp/StompFrame.h"

namespace agent::stomp {

/// A connected session, used on its own thread. What is sent on a link that has just dropped is lost; the loss is
/// reported right after.
class StompSession {
public:
    virtual ~StompSession() = default;

    virtual void subscribe(const std::string& destination) = 0;
    virtual void sendJson(const std::string& destination, std::string json) = 0;
    /// Ends the link; the loss is reported as any other.
    virtual void drop(const std::string& reason) = 0;
};

/// Called on the session's thread, one call at a time; nothing is read from the link until a call returns, so none may
/// wait for a card or a user.
class StompSessionHandler {
public:
    enum class TransportError {
        ATTEMPT_FAILED,
        CONNECTION_LOST,
        /// The session goes on.
        BAD_FRAME,
    };

    virtual ~StompSessionHandler() = default;

    virtual void afterConnected(StompSession& session) = 0;
    /// A MESSAGE of one of the session's subscriptions. The handler wipes its body once done with it.
    virtual void handleMessage(StompSession& session, StompFrame frame) = 0;
    /// A frame dropped for a bound, of which only `head` was read. With `linkEnds`, the loss follows at once.
    virtual void handleRefusedFrame(StompSession& session, const StompFrame& head, const std::string& reason,
                                    bool linkEnds) = 0;
    virtual void handleTransportError(TransportError kind, const std::string& message) = 0;
};

} // namespace agent::stomp
