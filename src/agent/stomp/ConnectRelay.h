#pragma once

#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

namespace agent::stomp {

/// Stands between the WebSocket and an HTTP proxy, for one connection: Qt's proxy client reads the proxy's answer to
/// CONNECT without a bound, so the WebSocket is pointed at this relay on the loopback address instead, which hands
/// Qt's CONNECT to the proxy, reads the answer's head within a bound and, past it, carries the bytes of the tunnel both
/// ways. TLS still runs end to end, inside the tunnel. Any local program could reach the same proxy by itself: the
/// relay, which takes one connection and then listens no more, gives it nothing.
class ConnectRelay final : public QObject {
public:
    /// Of the proxy's answer, its status line and headers.
    static constexpr qsizetype MAX_ANSWER_HEAD = 64 * 1024;

    /// `failed` is told why the tunnel could not be made, once, before the WebSocket hears of it.
    ConnectRelay(QString proxyHost, quint16 proxyPort, std::function<void(const std::string&)> failed, QObject* parent);

    /// The loopback port to give the WebSocket as its proxy, or 0 when none could be had.
    quint16 listen();

private:
    enum class Stage { REQUEST, ANSWER, TUNNEL, OVER };

    void accept();
    void readRequest();
    void readAnswer();
    /// As much of `from` as `to` takes without holding more than a bound.
    void carry(QTcpSocket& from, QTcpSocket& to);
    void fail(const std::string& reason);
    /// Once `from` has closed: `to` once it has written what it holds.
    void closeAfter(QTcpSocket& from, QTcpSocket& to);

    QString proxyHost_;
    quint16 proxyPort_;
    std::function<void(const std::string&)> failed_;
    Stage stage_ = Stage::REQUEST;
    QByteArray head_;
    QTcpServer listener_;
    QTcpSocket* client_ = nullptr;
    QTcpSocket proxy_;
};

} // namespace agent::stomp
