#pragma once

#include "agent/model/OrxAgentRequest.h"
#include "agent/model/OrxAgentResponse.h"
#include "agent/stomp/CommandThread.h"
#include "agent/stomp/StompSession.h"
#include "cps/CpsFacade.h"
#include "support/Mailbox.h"
#include "support/Mutex.h"
#include "vitale/VitaleFacade.h"

#include <array>
#include <atomic>

namespace agent {

/// The agent's side of every session with the backend: runs each command against the cards and answers it.
///
/// The session's calls come on the link's thread, which reads, pings, queues and writes and never calls a card library:
/// they return at once, or once there is room for what waits. Every command runs on the command thread that it is
/// given, one at a time and in order, and every reply, a refusal's included, leaves by the replies' mailbox, on the
/// link's thread, in the order the frames came, to the session that the frame came from. A reply to a session that has
/// ended is dropped, and so is one to a destination that is not the agent's own.
class OrxAgentStompSessionHandler final : public stomp::StompSessionHandler {
public:
    static constexpr std::string_view CPS = "cps";
    static constexpr std::string_view VITALE = "vitale";

    struct Bounds {
        /// What the commands not yet started may hold together, frames and their bodies.
        std::size_t waitingCommands = 16 * 1024 * 1024;
        /// How long the link's thread waits for room among them before it gives the link up. It reads and pings
        /// nothing meanwhile.
        std::chrono::milliseconds roomWait = std::chrono::seconds(30);
    };

    /// Made on the link's thread, or moved to it before its first call.
    OrxAgentStompSessionHandler(cps::CpsFacade& cps, vitale::VitaleFacade& vitale, std::string sessionId,
                                std::function<void()> scheduleReconnect, stomp::CommandThread& commands, Bounds bounds);
    OrxAgentStompSessionHandler(cps::CpsFacade& cps, vitale::VitaleFacade& vitale, std::string sessionId,
                                std::function<void()> scheduleReconnect, stomp::CommandThread& commands)
        : OrxAgentStompSessionHandler(cps, vitale, std::move(sessionId), std::move(scheduleReconnect), commands,
                                      Bounds()) {}

    void afterConnected(stomp::StompSession& session) override;
    void handleMessage(stomp::StompSession& session, stomp::StompFrame frame) override;
    void handleRefusedFrame(stomp::StompSession& session, const stomp::StompFrame& head, const std::string& reason,
                            bool linkEnds) override;
    void handleTransportError(TransportError kind, const std::string& message) override;

    void moveToThread(QThread* thread) { replies_.moveToThread(thread); }

    // From any thread.
    bool isConnected() const { return connected_; }
    const std::string& getSessionId() const { return sessionId_; }

private:
    class QueuedReplies;

    /// Frames of one destination refused for one reason, in a row, waiting to be answered together.
    struct Refusal {
        Refusal(std::string to, std::string why) : destination(std::move(to)), reason(std::move(why)) {}

        const std::string destination;
        const std::string reason;
        /// The command thread takes the refusal while the link's thread may add to it.
        support::Mutex mutex;
        std::size_t count GUARDED_BY(mutex) = 1;
        bool taken GUARDED_BY(mutex) = false;
    };

    /// On the link's thread: a reply of the command thread, unless its link has ended.
    void deliver(std::uint64_t session, const std::string& destination, std::string json);
    /// Whether a job of `cost` may wait its turn; drops the link if not.
    bool waitForRoom(stomp::StompSession& session, std::size_t cost);
    /// Frees the body once it is read.
    void runMessage(stomp::StompSession& replies, stomp::StompFrame& frame);
    /// Where a reply may go: the reply destinations and the two topics of this session. Anywhere else, a backend could
    /// make the agent write where it chose.
    bool isOwnDestination(const std::string& destination) const;
    /// Every reply leaves by here.
    void reply(stomp::StompSession& session, const std::string& destination, const OrxAgentResponse& response) const;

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
    stomp::CommandThread& commands_;
    const Bounds bounds_;
    /// Its reply destinations and its topics.
    const std::array<std::string, 4> ownDestinations_;

    // The link's thread's alone.
    stomp::StompSession* session_ = nullptr;
    /// Tells the commands of one session from those of the next.
    std::uint64_t sessionNumber_ = 0;
    /// The last job posted, when it is a refusal.
    std::shared_ptr<Refusal> lastRefusal_;
    /// Takes the replies of the command thread to the link's thread.
    support::Mailbox replies_;
};

} // namespace agent
