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
#include <QUrl>
#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <span>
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
/// Of the request line and the headers together; the one request of the endpoint takes a few hundred bytes.
constexpr qint64 MAX_HEAD = 8 * 1024;
/// A close with bytes left unread resets the connection, which can lose a refusal before the client reads it: what
/// still comes is read and dropped this long first.
constexpr auto LINGER_TIME = 250ms;

/// Of a Host header: a loopback name or address, with this port or none.
bool namesLoopback(std::string_view host, int port) {
    const std::string withPort = ':' + std::to_string(port);
    if (host.ends_with(withPort))
        host.remove_suffix(withPort.size());
    return host == "127.0.0.1" || host == "[::1]" || support::toLower(host) == "localhost";
}

/// The request line, read here alone: what judges the request is what serves it.
struct RequestLine {
    std::string method;
    QUrl target;
    std::string version;

    /// In absolute form ("http://host:port/path") or as a network path ("//host/path"), the target names the host in
    /// place of the Host header.
    bool namesHost() const { return !target.scheme().isEmpty() || !target.host().isEmpty(); }

    /// The read host, lower case, of a target that names one: a loopback name or address, with this port or none.
    bool namesLoopback(int port) const {
        const QString host = target.host();
        return (target.port() == -1 || target.port() == port) &&
               (host == "localhost" || host == "127.0.0.1" || host == "::1");
    }

    bool asksForSessionId() const { return method == "GET" && target.path() == "/orx-agent/sessionId"; }
};

/// Method, target and version, apart at runs of blanks; nothing for a line of any other shape or a target that is no
/// URL.
std::optional<RequestLine> readRequestLine(std::string_view line) {
    std::vector<std::string_view> words;
    for (const std::string_view word : support::split(line, ' ')) {
        if (!word.empty())
            words.push_back(word);
    }
    if (words.size() != 3 || !words[2].starts_with("HTTP/"))
        return std::nullopt;
    QUrl target = QUrl::fromEncoded(QByteArrayView(words[1]).toByteArray(), QUrl::StrictMode);
    if (!target.isValid())
        return std::nullopt;
    return RequestLine{std::string(words[0]), std::move(target), std::string(words[2])};
}

/// What the endpoint needs of a request head before the HTTP server may read it.
struct Head {
    /// The refusal, when the request is not served.
    std::optional<QByteArray> refusal;
    bool asksForSessionId = false;
    bool closeAfter = false;
};

QByteArray refusal(int status, std::string_view reason) {
    return QByteArray::fromStdString(
        fmt::format("HTTP/1.1 {} {}\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", status, reason));
}

bool hasToken(std::string_view list, std::string_view token) {
    return std::ranges::any_of(support::split(list, ','), [token](std::string_view each) {
        return support::equalsIgnoreCase(support::trim(each), token);
    });
}

Head readHead(std::string_view head, int port) {
    const std::vector<std::string_view> lines = support::split(head, '\n');
    const std::optional<RequestLine> requestLine = readRequestLine(support::trim(lines.front()));
    if (!requestLine)
        return {.refusal = refusal(400, "Bad Request")};
    std::vector<std::string_view> hosts;
    bool hasBody = false;
    std::string_view connection;
    for (const std::string_view line : std::span(lines).subspan(1)) {
        const std::size_t colon = line.find(':');
        if (colon == line.npos)
            continue;
        const std::string_view name = support::trim(line.substr(0, colon));
        const std::string_view value = support::trim(line.substr(colon + 1));
        if (support::equalsIgnoreCase(name, "host"))
            hosts.push_back(value);
        else if (support::equalsIgnoreCase(name, "transfer-encoding") ||
                 (support::equalsIgnoreCase(name, "content-length") && value != "0"))
            hasBody = true;
        else if (support::equalsIgnoreCase(name, "connection"))
            connection = value;
    }
    // A page that has its own name resolve to this address would otherwise read the session id.
    if (hosts.size() != 1 ||
        !(requestLine->namesHost() ? requestLine->namesLoopback(port) : namesLoopback(hosts.front(), port)))
        return {.refusal = refusal(421, "Misdirected Request")};
    if (hasBody)
        return {.refusal = refusal(413, "Content Too Large")};
    // An HTTP/1.0 client keeps its connection only on a "Connection: keep-alive" of the reply, which has none.
    return {.refusal = std::nullopt,
            .asksForSessionId = requestLine->asksForSessionId(),
            .closeAfter = hasToken(connection, "close") || requestLine->version == "HTTP/1.0"};
}

/// What the HTTP server is handed in place of a request line, so that it never reads one of a client's: the request
/// is served as it was read here.
constexpr std::string_view SERVED_LINE = "GET / HTTP/1.1\r\n";

/// What the HTTP server sees of a connection: its requests one at a time, each once its head has been read here
/// whole, within MAX_HEAD, for this host and without a body, with a request line of ours. The HTTP server itself reads
/// without a bound. While a reply is not read by the client, nothing more is read, and the system holds the client
/// back.
class CheckedConnection final : public QTcpSocket {
public:
    CheckedConnection(QTcpSocket* connection, int port, std::function<void(CheckedConnection*)> handOn)
        : connection_(connection), port_(port), handOn_(std::move(handOn)) {
        connection_->setParent(this);
        connection_->setReadBufferSize(MAX_HEAD);
        setPeerAddress(connection_->peerAddress());
        setPeerPort(connection_->peerPort());
        setLocalAddress(connection_->localAddress());
        setLocalPort(connection_->localPort());
        setSocketState(ConnectedState);
        setOpenMode(ReadWrite);
        connect(connection_, &QTcpSocket::readyRead, this, &CheckedConnection::takeRequest);
        connect(connection_, &QTcpSocket::bytesWritten, this, &CheckedConnection::takeRequest);
        connect(connection_, &QTcpSocket::disconnected, this, [this] {
            setSocketState(UnconnectedState);
            setOpenMode(NotOpen);
            emit disconnected();
        });
    }

    ~CheckedConnection() override {
        QObject::disconnect(connection_, nullptr, this, nullptr);
        // Else the base class would abort a connection of its own, which it does not have.
        setSocketState(UnconnectedState);
    }

    QTcpSocket& connection() { return *connection_; }
    /// Of the request that the HTTP server is reading.
    bool asksForSessionId() const { return asksForSessionId_; }

    qint64 bytesAvailable() const override { return QIODevice::bytesAvailable() + checked_.size(); }
    qint64 bytesToWrite() const override { return connection_->bytesToWrite(); }
    void disconnectFromHost() override { connection_->disconnectFromHost(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 size = std::min<qint64>(maxSize, checked_.size());
        std::copy_n(checked_.constData(), size, data);
        checked_.remove(0, size);
        return size;
    }

    qint64 writeData(const char* data, qint64 size) override { return connection_->write(data, size); }

private:
    void takeRequest() {
        if (closing_) {
            connection_->skip(connection_->bytesAvailable());
            return;
        }
        // The client reads its reply first; until then its requests wait in the system's buffers.
        if (connection_->bytesToWrite() > 0 || connection_->state() != ConnectedState)
            return;
        const QByteArray buffered = connection_->peek(MAX_HEAD);
        qsizetype end = buffered.indexOf("\n\r\n");
        const qsizetype bare = buffered.indexOf("\n\n");
        end = end < 0 ? bare : bare < 0 ? end : std::min(end, bare);
        if (end < 0) {
            if (buffered.size() >= MAX_HEAD)
                refuse(refusal(431, "Request Header Fields Too Large"));
            return;
        }
        const qsizetype size = end + (buffered[end + 1] == '\r' ? 3 : 2);
        const Head head = readHead(std::string_view(buffered.constData(), static_cast<std::size_t>(size)), port_);
        if (head.refusal) {
            refuse(*head.refusal);
            return;
        }
        const QByteArray read = connection_->read(size);
        checked_ = QByteArray(SERVED_LINE.data(), static_cast<qsizetype>(SERVED_LINE.size())) +
                   read.mid(read.indexOf('\n') + 1);
        asksForSessionId_ = head.asksForSessionId;
        if (!handedOn_) {
            handedOn_ = true;
            handOn_(this);
        }
        // The HTTP server reads and answers it before this returns.
        emit readyRead();
        if (head.closeAfter) {
            closing_ = true;
            connection_->disconnectFromHost();
        } else if (connection_->bytesAvailable() > 0) {
            // Not from here: the HTTP server's own reading is not over yet.
            QMetaObject::invokeMethod(this, &CheckedConnection::takeRequest, Qt::QueuedConnection);
        }
    }

    void refuse(const QByteArray& reply) {
        closing_ = true;
        connection_->skip(connection_->bytesAvailable());
        connection_->write(reply);
        QTimer::singleShot(LINGER_TIME, connection_, &QTcpSocket::disconnectFromHost);
    }

    QTcpSocket* connection_;
    int port_;
    std::function<void(CheckedConnection*)> handOn_;
    QByteArray checked_;
    bool asksForSessionId_ = false;
    bool handedOn_ = false;
    bool closing_ = false;
};

/// Keeps at most MAX_CONNECTIONS, each while it is not idle, on both loopback addresses. A new one always gets in, in
/// place of the oldest, so that no number of slow clients can shut the endpoint.
class BoundedServer final : public QTcpServer {
public:
    BoundedServer() {
        setProxy(QNetworkProxy::NoProxy);
        ipv6_.setProxy(QNetworkProxy::NoProxy);
    }

    /// Both loopbacks on one port, or the IPv4 one alone where the system has no IPv6 loopback. On failure, holds
    /// neither and gives the error with the address that has it.
    std::optional<std::pair<QAbstractSocket::SocketError, std::string>> listenOnLoopbacks(quint16 port) {
        if (!listen(QHostAddress::LocalHost, port))
            return std::pair(serverError(), "127.0.0.1: " + errorString().toStdString());
        if (ipv6_.listen(QHostAddress::LocalHostIPv6, serverPort()))
            return {};
        const QAbstractSocket::SocketError error = ipv6_.serverError();
        if (error == QAbstractSocket::SocketAddressNotAvailableError ||
            error == QAbstractSocket::UnsupportedSocketOperationError) {
            logger.info("No IPv6 loopback address: listening on 127.0.0.1 only");
            return {};
        }
        close();
        return std::pair(error, "[::1]: " + ipv6_.errorString().toStdString());
    }

private:
    /// Hands its connections to the BoundedServer that owns it.
    class Ipv6Server final : public QTcpServer {
    public:
        explicit Ipv6Server(BoundedServer& owner) : owner_(owner) {}

    private:
        void incomingConnection(qintptr descriptor) override { owner_.incomingConnection(descriptor); }

        BoundedServer& owner_;
    };

    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QTcpSocket;
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        auto* connection = new CheckedConnection(socket, serverPort(),
                                                 [this](CheckedConnection* checked) { addPendingConnection(checked); });
        connection->setParent(this);
        if (open_.size() == MAX_CONNECTIONS) {
            CheckedConnection* oldest = open_.front();
            open_.pop_front();
            oldest->connection().abort();
        }

        auto* idle = new QTimer(connection);
        idle->setSingleShot(true);
        idle->callOnTimeout(socket, &QTcpSocket::abort);
        idle->start(IDLE_TIME);
        connect(socket, &QTcpSocket::readyRead, idle, qOverload<>(&QTimer::start));
        const auto forget = [this, connection] { std::erase(open_, connection); };
        connect(connection, &QTcpSocket::disconnected, this, forget);
        connect(connection, &QTcpSocket::disconnected, connection, &QObject::deleteLater);
        connect(connection, &QObject::destroyed, this, forget);
        open_.push_back(connection);
    }

    Ipv6Server ipv6_{*this};
    /// Oldest first.
    std::deque<CheckedConnection*> open_;
};

} // namespace

quint16 OrxAgentController::configuredPort(const Settings& settings) {
    return static_cast<quint16>(settings.integer(keys::SERVER_PORT, DEFAULT_PORT, 0, 65535));
}

std::unique_ptr<QTcpServer> OrxAgentController::reservePort(quint16 port) {
    auto listener = std::make_unique<BoundedServer>();
    const QDeadlineTimer deadline(PORT_RELEASE_TIME);
    while (const auto failure = listener->listenOnLoopbacks(port)) {
        if (failure->first != QAbstractSocket::AddressInUseError || deadline.hasExpired())
            throw OrxAgentException(
                fmt::format("Cannot listen on port {} ({}): {}", port, keys::SERVER_PORT, failure->second));
        // With port 0, a free port of 127.0.0.1 may be taken on ::1: another one will do.
        if (port != 0)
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
    // Its host has been checked as it came in, and its request line read there, alone.
    QHttpServerResponder responder = makeResponder(request, socket);
    const auto* connection = dynamic_cast<const CheckedConnection*>(socket);
    if (connection && connection->asksForSessionId())
        responder.write(QByteArray::fromStdString(getSessionId()), "text/plain");
    else
        responder.write(NotFound);
    return true;
}

void OrxAgentController::missingHandler(const QHttpServerRequest&, QTcpSocket*) {}

} // namespace agent
