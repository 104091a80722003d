#pragma once

#include "agent/configuration/Settings.h"

#include <QAbstractHttpServer>
#include <QTcpServer>

namespace agent {

/// The local endpoint, from which the workstation's applications learn which session reaches its cards.
class OrxAgentController final : public QAbstractHttpServer {
public:
    /// "server.port"; 0 lets the system choose a free one.
    static quint16 configuredPort(const Settings& settings);
    /// Takes the port on both loopback addresses (127.0.0.1 and ::1, where the system has it); requests wait there
    /// until a controller serves them.
    static std::unique_ptr<QTcpServer> reservePort(quint16 port);

    OrxAgentController(std::unique_ptr<QTcpServer> listener, std::string sessionId);

    const std::string& getSessionId() const { return sessionId_; }
    int port() const { return port_; }

private:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

    std::string sessionId_;
    int port_;
};

} // namespace agent
