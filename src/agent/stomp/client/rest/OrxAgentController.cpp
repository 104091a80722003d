#include "agent/stomp/client/rest/OrxAgentController.h"

#include "agent/OrxAgentException.h"
#include "agent/configuration/Keys.h"
#include "support/Log.h"
#include "support/Text.h"

#include <QDeadlineTimer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>
#include <deque>
#include <thread>

namespace agent {
namespace {

using namespace std::chrono_literals;

const support::Logger logger{"fr.dizirizadev.agent.stomp.client.rest.OrxAgentController"};

constexpr int DEFAULT_PORT = 9998;

/// The instance that this one has just ended may hold the port a moment longer.
constexpr auto PORT_RELEASE_TIME = 3s;

/// A local client sends its request at once; one that waits longer is a page holding the endpoint up.
constexpr auto IDLE_TIME = 5s;
/// Well below the process's file limit, which the card libraries and the link need too.
constexpr std::size_t MAX_CONNECTIONS = 32;

/// Keeps at most MAX_CONNECTIONS, each while it is not idle. A new one always gets in, in place of the oldest, so
/// that no number of slow clients can shut the endpoint.
class BoundedServer final : public QTcpServer {
private:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        if (open_.size() == MAX_CONNECTIONS) {
            QTcpSocket* oldest = open_.front();
            open_.pop_front();
            oldest->abort();
        }

        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        idle->callOnTimeout(socket, &QTcpSocket::abort);
        idle->start(IDLE_TIME);
        connect(socket, &QTcpSocket::readyRead, idle, qOverload<>(&QTimer::start));
        const auto forget = [this, socket] { std::erase(open_, socket); };
        connect(socket, &QTcpSocket::disconnected, this, forget);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, forget);
        open_.push_back(socket);
        addPendingConnection(socket);
    }

    /// Oldest first.
    std::deque<QTcpSocket*> open_;
};

/// Of a Host header: a loopback name or address, with this port or none.
bool namesLoopback(std::string_view host, int port) {
    const std::string withPort = ':' + std::to_string(port);
    if (host.ends_with(withPort))
        host.remove_suffix(withPort.size());
    return host == "127.0.0.1" || host == "[::1]" || support::toLower(host) == "localhost";
}

} // namespace

quint16 OrxAgentController::configuredPort(const Settings& settings) {
    return static_cast<quint16>(settings.integer(keys::SERVER_PORT, DEFAULT_PORT, 0, 65535));
}

std::unique_ptr<QTcpServer> OrxAgentController::reservePort(quint16 port) {
    std::unique_ptr<QTcpServer> listener = std::make_unique<BoundedServer>();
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
    listener->setParent(this);
    bind(listener.release());
    logger.info("Local web server listening on port {}", port());
}

bool OrxAgentController::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    using enum QHttpServerResponder::StatusCode;
    QHttpServerResponder responder = makeResponder(request, socket);
    // A page that has its own name resolve to this address would otherwise read the session id.
    if (!isForThisHost(request))
        responder.write(MisdirectedRequest);
    else if (request.method() == QHttpServerRequest::Method::Get && request.url().path() == "/orx-agent/sessionId")
        responder.write(QByteArray::fromStdString(getSessionId()), "text/plain");
    else
        responder.write(NotFound);
    return true;
}

void OrxAgentController::missingHandler(const QHttpServerRequest&, QTcpSocket*) {}

bool OrxAgentController::isForThisHost(const QHttpServerRequest& request) const {
    std::vector<std::string> hosts;
    for (const auto& [name, value] : request.headers()) {
        if (name.compare("host", Qt::CaseInsensitive) == 0)
            hosts.push_back(value.trimmed().toStdString());
    }
    return hosts.size() == 1 && namesLoopback(hosts.front(), port_);
}

} // namespace agent
