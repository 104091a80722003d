#include "agent/stomp/client/rest/OrxAgentController.h"

#include "agent/OrxAgentException.h"
#include "agent/configuration/Keys.h"
#include "support/Log.h"

#include <QDeadlineTimer>
#include <QNetworkProxy>
#include <thread>

namespace agent {
namespace {

using namespace std::chrono_literals;

const support::Logger logger{"fr.dizirizadev.agent.stomp.client.rest.OrxAgentController"};

constexpr int DEFAULT_PORT = 9998;

/// The instance that this one has just ended may hold the port a moment longer.
constexpr auto PORT_RELEASE_TIME = 3s;

} // namespace

quint16 OrxAgentController::configuredPort(const Settings& settings) {
    return static_cast<quint16>(settings.integer(keys::SERVER_PORT, DEFAULT_PORT, 0, 65535));
}

std::unique_ptr<QTcpServer> OrxAgentController::reservePort(quint16 port) {
    auto listener = std::make_unique<QTcpServer>();
    listener->setProxy(QNetworkProxy::NoProxy);
    const QDeadlineTimer deadline(PORT_RELEASE_TIME);
    while (!listener->listen(QHostAddress::LocalHost, port)) {
        if (listener->serverError() != QAbstractSocket::AddressInUseError || deadline.hasExpired()) {
            throw OrxAgentException(fmt::format("Cannot listen on port {} ({}): {}", port, keys::SERVER_PORT,
                                                listener->errorString().toStdString()));
        }
        std::this_thread::sleep_for(50ms);
    }
    return listener;
}

OrxAgentController::OrxAgentController(std::unique_ptr<QTcpServer> listener, std::string sessionId)
    : sessionId_(std::move(sessionId)), port_(listener->serverPort()) {
    server_.route("/orx-agent/sessionId", QHttpServerRequest::Method::Get,
                  [this] { return QHttpServerResponse("text/plain", QByteArray::fromStdString(getSessionId())); });
    server_.bind(listener.release());
    logger.info("Local web server listening on port {}", port());
}

} // namespace agent
