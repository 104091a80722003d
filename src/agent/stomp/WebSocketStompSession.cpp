#include "agent/stomp/WebSocketStompSession.h"

#include "agent/stomp/ConnectRelay.h"

#include "support/Error.h"
#include "support/Log.h"
#include "support/Secret.h"

#include <QNetworkProxy>

namespace agent::stomp {
namespace {

using TransportError = StompSessionHandler::TransportError;

const support::Logger logger{"fr.dizirizadev.agent.stomp.WebSocketStompSession"};

constexpr quint64 MAX_MESSAGE_SIZE = 32768;

/// A socket closed with bytes unread is reset, and the backend may lose what it had not read yet, the last reply or
/// a refusal included. Qt's close sends the close frame and closes the socket at once: before it, what still comes is
/// read and dropped until the backend has been quiet for a moment, for this long at most; after it, the backend's
/// answer is waited for as long.
constexpr std::chrono::milliseconds LINGER_TIME{1000};
constexpr std::chrono::milliseconds QUIET_TIME{100};
/// What a close frame may hold of its reason.
constexpr std::size_t MAX_CLOSE_REASON = 123;

/// A message that the socket has handed over is ours alone: nothing reads it after us, and it may hold a PIN.
template <class Buffer>
void wipeDelivered(const Buffer& message) {
    if (message.isDetached())
        support::wipe(const_cast<typename Buffer::value_type*>(message.constData()),
                      static_cast<std::size_t>(message.size()) * sizeof(typename Buffer::value_type));
}

/// Cut on a character's boundary.
QString closeReason(std::string_view reason) {
    std::size_t size = std::min(reason.size(), MAX_CLOSE_REASON);
    while (size > 0 && size < reason.size() && (static_cast<unsigned char>(reason[size]) & 0xC0) == 0x80)
        --size;
    return QString::fromUtf8(reason.data(), static_cast<qsizetype>(size));
}

} // namespace

void WebSocketStompSession::open(const Options& options, StompSessionHandler& handler, QObject* owner) {
    auto* session = new WebSocketStompSession(options, handler, owner);
    session->silence_.start(options.connectTimeout);
    session->socket_.open(options.handshake);
    session->watchUnread();
}

WebSocketStompSession::WebSocketStompSession(const Options& options, StompSessionHandler& handler, QObject* owner)
    : QObject(owner), handler_(handler), pingInterval_(options.pingInterval), maxUnsent_(options.maxFrameSize),
      decoder_(options.maxFrameSize) {
    socket_.setMaxAllowedIncomingFrameSize(MAX_MESSAGE_SIZE);
    socket_.setMaxAllowedIncomingMessageSize(MAX_MESSAGE_SIZE);
    // Else a backend that sends faster than the commands run fills this process's memory.
    socket_.setReadBufferSize(4 * MAX_MESSAGE_SIZE);
    // By default Qt would bypass the proxy for a loopback address.
    const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
    if (proxy.type() == QNetworkProxy::HttpProxy) {
        auto* relay = new ConnectRelay(
            proxy.hostName(), proxy.port(), [this](const std::string& reason) { end(reason); }, this);
        if (const quint16 port = relay->listen())
            socket_.setProxy({QNetworkProxy::HttpProxy, "127.0.0.1", port});
        else
            end("No loopback port for the way to the proxy");
    } else {
        socket_.setProxy(proxy);
    }

    connect(&socket_, &QWebSocket::connected, this, [this] {
        send({.command = "CONNECT", .headers = {{"accept-version", "1.1,1.2"}, {"heart-beat", "0,0"}}});
    });
    connect(&socket_, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
        QByteArray bytes = text.toUtf8();
        wipeDelivered(text);
        receive(bytes);
    });
    connect(&socket_, &QWebSocket::binaryMessageReceived, this, &WebSocketStompSession::receive);
    connect(&socket_, &QWebSocket::pong, this, &WebSocketStompSession::onSignOfLife);
    connect(&silence_, &QTimer::timeout, this, &WebSocketStompSession::onSilence);
    stalledFrame_.setSingleShot(true);
    connect(&stalledFrame_, &QTimer::timeout, this, [this] {
        end(fmt::format("A frame stopped coming: no byte of it for {} s", pingInterval_.count() / 1000));
    });

    connect(&socket_, &QWebSocket::disconnected, this, [this] {
        end(fmt::format("Connection closed ({}) {}", static_cast<int>(socket_.closeCode()),
                        socket_.closeReason().toStdString()),
            Cause::CLOSED);
        // The backend has answered a close of ours; a socket error may still be on its way.
        if (lingering_)
            QMetaObject::invokeMethod(this, &WebSocketStompSession::finish, Qt::QueuedConnection);
    });
    for (QTimer* timer : {&linger_, &quiet_}) {
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, &WebSocketStompSession::closeAfterLinger);
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    const auto errorOccurred = &QWebSocket::errorOccurred;
#else
    const auto errorOccurred = qOverload<QAbstractSocket::SocketError>(&QWebSocket::error);
#endif
    connect(&socket_, errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        const std::string text = socket_.errorString().toStdString();
        end(error == QAbstractSocket::SslHandshakeFailedError ? "TLS error: " + text : text, Cause::SOCKET_ERROR);
    });
}

void WebSocketStompSession::subscribe(const std::string& destination) {
    const std::string id = std::to_string(subscriptionIds_.size());
    subscriptionIds_.insert(id);
    send({.command = "SUBSCRIBE", .headers = {{"destination", destination}, {"id", id}}});
}

void WebSocketStompSession::sendJson(const std::string& destination, std::string json) {
    send({.command = "SEND",
          .headers = {{"destination", destination}, {"content-type", "application/json"}},
          .body = std::move(json)});
}

void WebSocketStompSession::send(const StompFrame& frame) {
    // It would belong to the next session to come.
    if (ended_)
        return;
    socket_.sendTextMessage(QString::fromStdString(frame.encode()));
    // Out now, rather than when this thread next waits for events.
    socket_.flush();
    checkUnread();
}

void WebSocketStompSession::watchUnread() {
    // Qt answers every ping with a pong of its own, into the buffer of the replies, and tells nobody: the buffer is
    // looked at whenever Qt's socket has read, before or after Qt handles what it read, so that it passes the bound by
    // the pongs to one read at most, which the read buffer bounds.
    const auto transports = socket_.findChildren<QAbstractSocket*>(Qt::FindDirectChildrenOnly);
    for (QAbstractSocket* transport : transports)
        connect(transport, &QIODevice::readyRead, this, &WebSocketStompSession::checkUnread);
    if (transports.empty())
        logger.warn("The WebSocket has no socket of its own in sight: its pongs are not bounded");
}

void WebSocketStompSession::checkUnread() {
    if (static_cast<std::size_t>(socket_.bytesToWrite()) <= maxUnsent_)
        return;
    // Replies and pongs would pile up without end for a backend that has stopped reading, and the close would wait
    // behind them. Later, as for the other ends, since this may run from within the handler or the socket.
    if (lingering_)
        QMetaObject::invokeMethod(this, &WebSocketStompSession::finish, Qt::QueuedConnection);
    else
        end(fmt::format("The backend leaves more than {} bytes unread", maxUnsent_));
}

void WebSocketStompSession::receive(const QByteArray& message) {
    if (ended_) {
        wipeDelivered(message);
        if (quiet_.isActive())
            quiet_.start(QUIET_TIME);
        return;
    }
    StompDecoder::Result decoded;
    bool large = false;
    try {
        decoded = decoder_.feed({message.data(), static_cast<std::size_t>(message.size())});
        wipeDelivered(message);
        large = decoded.error || std::ranges::any_of(decoded.frames, [](const StompFrame& frame) {
                    return frame.body.size() >= LARGE_FRAME;
                });
        if (decoded.error && !decoded.broken)
            handler_.handleTransportError(TransportError::BAD_FRAME, "Not a STOMP frame: " + *decoded.error);
        auto refusal = decoded.refused.begin();
        for (std::size_t position = 0; position <= decoded.frames.size() && !ended_; ++position) {
            for (; refusal != decoded.refused.end() && refusal->position == position && !ended_; ++refusal) {
                if (connected_)
                    handler_.handleRefusedFrame(*this, refusal->head, refusal->reason, decoded.broken);
            }
            if (position < decoded.frames.size() && !ended_)
                dispatch(std::move(decoded.frames[position]));
        }
        if (decoded.broken)
            end("Not a STOMP frame: " + support::orNull(decoded.error));
        watchFrame(message.size() > 0);
    } catch (const std::exception& failure) {
        end(support::describe(failure));
    }
    for (StompFrame& frame : decoded.frames)
        support::wipe(frame.body.data(), frame.body.size());
    if (large)
        releaseFreedMemory();
    onSignOfLife();
}

void WebSocketStompSession::drop(const std::string& reason) {
    end(reason);
}

void WebSocketStompSession::dispatch(StompFrame frame) {
    if (frame.command == "ERROR") {
        // Not its body, where servers quote the frame at fault, card data included.
        const std::string message = "STOMP ERROR: " + support::orNull(frame.header("message"));
        if (connected_)
            handler_.handleTransportError(TransportError::BAD_FRAME, message);
        else
            end(message);
    } else if (frame.command == "CONNECTED" && !connected_) {
        connected_ = true;
        handler_.afterConnected(*this);
    } else if (frame.command == "MESSAGE" && subscriptionIds_.contains(frame.header("subscription").value_or(""))) {
        handler_.handleMessage(*this, std::move(frame));
    } else {
        static const support::Repeats ignored{"frames that belong to no subscription"};
        logger.warn(ignored, "Ignored a {} frame that belongs to no subscription",
                    support::withinBound(frame.command, support::logging::OUTSIDE_TEXT_SHOWN));
    }
}

void WebSocketStompSession::onSignOfLife() {
    // Once it has ended, the link is no longer watched but for its close.
    if (connected_ && !ended_) {
        pingUnanswered_ = false;
        silence_.start(pingInterval_);
    }
}

void WebSocketStompSession::watchFrame(bool bytesCame) {
    if (!decoder_.withinFrame())
        stalledFrame_.stop();
    else if (bytesCame || !stalledFrame_.isActive())
        stalledFrame_.start(pingInterval_);
}

void WebSocketStompSession::onSilence() {
    if (!connected_)
        end("No STOMP connection within the time limit");
    else if (std::exchange(pingUnanswered_, true))
        end("No answer to a ping");
    else
        socket_.ping();
}

void WebSocketStompSession::end(const std::string& reason, Cause cause) {
    // The socket tells of a disconnection before its cause.
    if (cause == Cause::SOCKET_ERROR && endCause_ == Cause::CLOSED)
        std::tie(endReason_, endCause_) = std::tuple(reason, cause);
    if (std::exchange(ended_, true))
        return;
    std::tie(endReason_, endCause_) = std::tuple(reason, cause);
    silence_.stop();
    stalledFrame_.stop();
    if (cause == Cause::OWN && socket_.state() == QAbstractSocket::ConnectedState) {
        lingering_ = true;
        linger_.start(LINGER_TIME);
        quiet_.start(QUIET_TIME);
        return;
    }
    // Later, since a failing write lands here from within the handler and from within the socket, and so that the
    // cause of a disconnection has come in.
    QMetaObject::invokeMethod(this, &WebSocketStompSession::finish, Qt::QueuedConnection);
}

void WebSocketStompSession::closeAfterLinger() {
    if (std::exchange(closeSent_, true)) {
        finish();
        return;
    }
    quiet_.stop();
    linger_.start(LINGER_TIME);
    socket_.close(QWebSocketProtocol::CloseCodePolicyViolated, closeReason(endReason_));
}

void WebSocketStompSession::finish() {
    if (std::exchange(finished_, true))
        return;
    linger_.stop();
    quiet_.stop();
    socket_.abort();
    deleteLater();
    handler_.handleTransportError(connected_ ? TransportError::CONNECTION_LOST : TransportError::ATTEMPT_FAILED,
                                  endReason_);
}

} // namespace agent::stomp
