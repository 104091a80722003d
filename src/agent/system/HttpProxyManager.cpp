/*
 * Turns the proxy host and port of the settings into Qt's application-wide proxy; without a host
 * it sets direct connections and does not read the port.
 */
#include "agent/system/HttpProxyManager.h"

#include "agent/configuration/Keys.h"
#include "support/Log.h"

#include <QNetworkProxy>

namespace agent {
namespace {

const support::Logger logger{"fr.dizirizadev.agent.system.HttpProxyManager"};

} // namespace

void HttpProxyManager::install(const Settings& settings) {
    const support::Text host = settings.properties().get(keys::PROXY_HOST);
    if (!host) {
        // Left alone, Qt would follow the desktop's proxy settings.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        return;
    }
    // A missing port becomes an empty string and ends in the same rejection as 0. The lines below
    // read *port without another check, so they rely on reject not returning.
    const auto port = support::parseInteger<quint16>(settings.properties().get(keys::PROXY_PORT).value_or(""));
    if (!port || *port == 0)
        settings.reject(keys::PROXY_PORT, "a port number, since http.proxyHost is set");

    logger.info("proxy {}:{}", *host, *port);
    logger.debug("force the DefaultProxySelector to use.");
    QNetworkProxy::setApplicationProxy({QNetworkProxy::HttpProxy, QString::fromStdString(*host), *port});
}

} // namespace agent
