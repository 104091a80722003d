#pragma once

#include "agent/stomp/StompSession.h"

#include <QNetworkRequest>
#include <QTimer>
#include <QWebSocket>
#include <chrono>
#include <set>

namespace agent::stomp {

/// One connection, from its attempt to its end, which the handler hears of exactly once. It then deletes itself.
class WebSocketStompSession final : public QObject, private StompSession {
public:
    struct Options {
        QNetworkRequest handshake;
        /// From the start of the attempt to the CONNECTED frame.
        std::chrono::milliseconds connectTimeout;
        /// Also how long an answer to a ping may take.
        std::chrono::milliseconds pingInterval;
        /// The largest frame the backend may send, and the most bytes that it may leave unread.
        std::size_t maxFrameSize;
    };

    /// Starts an attempt on the calling thread, which must be that of `owner`.
    static void open(const Options& options, StompSessionHandler& handler, QObject* owner);

private:
    WebSocketStompSession(const Options& options, StompSessionHandler& handler, QObject* owner);

    void subscribe(const std::string& destination) override;
    void sendJson(const std::string& destination, std::string json) override;
    void drop(const std::string& reason) override;

    void send(const StompFrame& frame);
    /// Once the attempt has started.
    void watchUnread();
    /// Every byte written and not yet read by the backend counts, Qt's own included.
    void checkUnread();
    /// Wipes the message once it is decoded.
    void receive(const QByteArray& message);
    void dispatch(StompFrame frame);
    void onSignOfLife();
    void onSilence();
    /// Restarts or stops the watch on a frame that has begun to come.
    void watchFrame(bool bytesCame);
    enum class Cause { OWN, CLOSED, SOCKET_ERROR };
    /// Once; but a socket error tells more than the disconnection that came just before it.
    void end(const std::string& reason, Cause cause = Cause::OWN);
    /// Once the backend has been quiet after an end of ours, or has not been for too long.
    void closeAfterLinger();
    /// Once the link is down: tells the handler.
    void finish();

    StompSessionHandler& handler_;
    std::chrono::milliseconds pingInterval_;
    std::size_t maxUnsent_;
    StompDecoder decoder_;
    std::set<std::string> subscriptionIds_;
    bool connected_ = false;
    bool pingUnanswered_ = false;
    bool ended_ = false;
    bool lingering_ = false;
    bool closeSent_ = false;
    bool finished_ = false;
    std::string endReason_;
    Cause endCause_ = Cause::OWN;
    QTimer silence_;
    /// Pings may go on being answered while a frame stops half-way.
    QTimer stalledFrame_;
    /// From an end of ours to the close, and from the close to the backend's answer.
    QTimer linger_;
    /// Restarted by what comes after an end of ours.
    QTimer quiet_;
    // Last, since it still emits signals while it is destroyed.
    QWebSocket socket_;
};

} // namespace agent::stomp
