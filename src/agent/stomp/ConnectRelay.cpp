#include "agent/stomp/ConnectRelay.h"

#include <QNetworkProxy>
#include <fmt/format.h>

namespace agent::stomp {
namespace {

/// Qt's own CONNECT takes a few hundred bytes.
constexpr qsizetype MAX_REQUEST_HEAD = 8 * 1024;
/// What each side of the tunnel may hold on its way to the other.
constexpr qint64 CARRIED = 64 * 1024;

/// The end of a head that `bytes` begin with, blank line included; -1 while it has not come.
qsizetype headEnd(const QByteArray& bytes) {
    const qsizetype crlf = bytes.indexOf("\r\n\r\n");
    const qsizetype lf = bytes.indexOf("\n\n");
    if (crlf >= 0 && (lf < 0 || crlf < lf))
        return crlf + 4;
    return lf >= 0 ? lf + 2 : -1;
}

bool isSuccess(const QByteArray& head) {
    const QList<QByteArray> words = head.left(head.indexOf('\n')).simplified().split(' ');
    return words.size() >= 2 && words[0].startsWith("HTTP/") && words[1].size() == 3 && words[1].startsWith('2');
}

} // namespace

ConnectRelay::ConnectRelay(QString proxyHost, quint16 proxyPort, std::function<void(const std::string&)> failed,
                           QObject* parent)
    : QObject(parent), proxyHost_(std::move(proxyHost)), proxyPort_(proxyPort), failed_(std::move(failed)) {
    listener_.setProxy(QNetworkProxy::NoProxy);
    proxy_.setProxy(QNetworkProxy::NoProxy);
    proxy_.setReadBufferSize(CARRIED);
    connect(&listener_, &QTcpServer::newConnection, this, &ConnectRelay::accept);
    connect(&proxy_, &QTcpSocket::connected, this, [this] { proxy_.write(std::exchange(head_, {})); });
    connect(&proxy_, &QTcpSocket::readyRead, this, [this] {
        if (stage_ == Stage::ANSWER)
            readAnswer();
        else if (stage_ == Stage::TUNNEL)
            carry(proxy_, *client_);
    });
    connect(&proxy_, &QTcpSocket::bytesWritten, this, [this] {
        if (stage_ == Stage::TUNNEL)
            carry(*client_, proxy_);
    });
    connect(&proxy_, &QTcpSocket::disconnected, this, [this] {
        if (stage_ == Stage::ANSWER)
            fail("The proxy closed the connection before its answer to CONNECT");
        else if (stage_ == Stage::TUNNEL)
            closeAfter(proxy_, *client_);
    });
    connect(&proxy_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (stage_ == Stage::ANSWER && error != QAbstractSocket::RemoteHostClosedError)
            fail("The proxy cannot be reached: " + proxy_.errorString().toStdString());
    });
}

quint16 ConnectRelay::listen() {
    return listener_.listen(QHostAddress::LocalHost, 0) ? listener_.serverPort() : 0;
}

void ConnectRelay::accept() {
    QTcpSocket* connection = listener_.nextPendingConnection();
    if (!connection)
        return;
    if (client_) {
        connection->abort();
        connection->deleteLater();
        return;
    }
    listener_.close();
    client_ = connection;
    client_->setParent(this);
    client_->setReadBufferSize(CARRIED);
    connect(client_, &QTcpSocket::readyRead, this, [this] {
        if (stage_ == Stage::REQUEST)
            readRequest();
        else if (stage_ == Stage::TUNNEL)
            carry(*client_, proxy_);
    });
    connect(client_, &QTcpSocket::bytesWritten, this, [this] {
        if (stage_ == Stage::TUNNEL)
            carry(proxy_, *client_);
    });
    connect(client_, &QTcpSocket::disconnected, this, [this] {
        if (stage_ == Stage::TUNNEL)
            closeAfter(*client_, proxy_);
        else
            stage_ = Stage::OVER;
    });
    readRequest();
}

void ConnectRelay::readRequest() {
    head_ += client_->read(MAX_REQUEST_HEAD + 1 - head_.size());
    const qsizetype end = headEnd(head_);
    if (end < 0) {
        if (head_.size() > MAX_REQUEST_HEAD)
            fail("The CONNECT request to the proxy is too long");
        return;
    }
    // Nothing follows it before the answer: the WebSocket waits for the tunnel.
    head_.truncate(end);
    stage_ = Stage::ANSWER;
    proxy_.connectToHost(proxyHost_, proxyPort_);
}

void ConnectRelay::readAnswer() {
    head_ += proxy_.read(MAX_ANSWER_HEAD + 1 - head_.size());
    const qsizetype end = headEnd(head_);
    if (end < 0) {
        if (head_.size() > MAX_ANSWER_HEAD)
            fail(fmt::format("The proxy's answer to CONNECT has a head longer than {} KiB", MAX_ANSWER_HEAD / 1024));
        return;
    }
    QByteArray rest = head_.mid(end);
    head_.truncate(end);
    const bool success = isSuccess(head_);
    // Qt reads the answer as it would have read the proxy's, now that it is bounded.
    client_->write(std::exchange(head_, {}));
    if (!success) {
        stage_ = Stage::OVER;
        proxy_.abort();
        client_->disconnectFromHost();
        return;
    }
    stage_ = Stage::TUNNEL;
    client_->write(rest);
    carry(proxy_, *client_);
    carry(*client_, proxy_);
}

void ConnectRelay::carry(QTcpSocket& from, QTcpSocket& to) {
    while (from.bytesAvailable() > 0 && to.bytesToWrite() < CARRIED && to.state() == QAbstractSocket::ConnectedState)
        to.write(from.read(CARRIED - to.bytesToWrite()));
}

void ConnectRelay::closeAfter(QTcpSocket& from, QTcpSocket& to) {
    if (stage_ == Stage::OVER)
        return;
    stage_ = Stage::OVER;
    if (from.bytesAvailable() > 0 && to.state() == QAbstractSocket::ConnectedState)
        to.write(from.readAll());
    to.disconnectFromHost();
}

void ConnectRelay::fail(const std::string& reason) {
    if (stage_ == Stage::OVER)
        return;
    stage_ = Stage::OVER;
    head_.clear();
    proxy_.abort();
    // Before the WebSocket hears of the close, which would tell less.
    failed_(reason);
    if (client_)
        client_->abort();
}

} // namespace agent::stomp
