#include "agent/stomp/WebSocketStompSession.h"

#include "support/Error.h"
#include "support/Log.h"

#include <QNetworkProxy>

namespace agent::stomp {
namespace {

using TransportError = StompSessionHandler::TransportError;

const support::Logger logger{"fr.dizirizadev.agent.stomp.WebSocketStompSession"};

constexpr quint64 MAX_MESSAGE_SIZE = 32768;

} // namespace

void WebSocketStompSession::open(const Options& options, StompSessionHandler& handler, QObject* owner) {
    auto* session = new WebSocketStompSession(options, handler, owner);
    session->silence_.start(options.connectTimeout);
    session->socket_.open(options.handshake);
}

WebSocketStompSession::WebSocketStompSession(const Options& options, StompSessionHandler& handler, QObject* owner)
    : QObject(owner), handler_(handler), pingInterval_(options.pingInterval) {
    socket_.setMaxAllowedIncomingFrameSize(MAX_MESSAGE_SIZE);
    socket_.setMaxAllowedIncomingMessageSize(MAX_MESSAGE_SIZE);
    // By default Qt would bypass the proxy for a loopback address.
    socket_.setProxy(QNetworkProxy::applicationProxy());

    connect(&socket_, &QWebSocket::connected, this, [this] {
        send({.command = "CONNECT", .headers = {{"accept-version", "1.1,1.2"}, {"heart-beat", "0,0"}}});
    });
    connect(&socket_, &QWebSocket::textMessageReceived, this, [this](const QString& text) { receive(text.toUtf8()); });
    connect(&socket_, &QWebSocket::binaryMessageReceived, this, &WebSocketStompSession::receive);
    connect(&socket_, &QWebSocket::pong, this, &WebSocketStompSession::onSignOfLife);
    connect(&silence_, &QTimer::timeout, this, &WebSocketStompSession::onSilence);

    connect(&socket_, &QWebSocket::disconnected, this, [this] {
        end(fmt::format("Connection closed ({}) {}", static_cast<int>(socket_.closeCode()),
                        socket_.closeReason().toStdString()));
    });
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    const auto errorOccurred = &QWebSocket::errorOccurred;
#else
    const auto errorOccurred = qOverload<QAbstractSocket::SocketError>(&QWebSocket::error);
#endif
    connect(&socket_, errorOccurred, this, [this] { end(socket_.errorString().toStdString()); });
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
    socket_.sendTextMessage(QString::fromStdString(frame.encode()));
    // The next command may block this thread in a dialog; this reply must not wait behind it.
    socket_.flush();
}

void WebSocketStompSession::receive(const QByteArray& message) {
    try {
        const StompDecoder::Result decoded = decoder_.feed({message.data(), static_cast<std::size_t>(message.size())});
        if (decoded.error)
            handler_.handleTransportError(TransportError::BAD_FRAME, "Not a STOMP frame: " + *decoded.error);
        for (const StompFrame& frame : decoded.frames) {
            if (!ended_)
                dispatch(frame);
        }
    } catch (const std::exception& failure) {
        end(support::describe(failure));
    }
    // After the commands: the time they kept this thread from reading is not the backend's silence.
    onSignOfLife();
}

void WebSocketStompSession::dispatch(const StompFrame& frame) {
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
        handler_.handleMessage(*this, frame);
    } else {
        logger.warn("Ignored a {} frame that belongs to no subscription", frame.command);
    }
}

void WebSocketStompSession::onSignOfLife() {
    if (connected_) {
        pingUnanswered_ = false;
        silence_.start(pingInterval_);
    }
}

void WebSocketStompSession::onSilence() {
    if (!connected_)
        end("No STOMP connection within the time limit");
    else if (std::exchange(pingUnanswered_, true))
        end("No answer to a ping");
    else
        socket_.ping();
}

void WebSocketStompSession::end(const std::string& reason) {
    if (std::exchange(ended_, true))
        return;
    // Later, since a failing write lands here from within the handler and from within the socket.
    QMetaObject::invokeMethod(
        this,
        [this, reason] {
            socket_.abort();
            deleteLater();
            handler_.handleTransportError(connected_ ? TransportError::CONNECTION_LOST : TransportError::ATTEMPT_FAILED,
                                          reason);
        },
        Qt::QueuedConnection);
}

} // namespace agent::stomp
