/*
 * Builds the agent's long-lived objects in dependency order and connects them. First comes what
 * can fail on its own: the facades, the scanner, the link settings, the proxy and the port number.
 * Then the other instances are ended, the local port is taken and the backend client is made. The
 * tray and the controller follow, and publishing the port tells the tray where the agent listens.
 * If any step throws, start closes the facades and passes the failure on.
 */
#include "agent/configuration/Components.h"

#include "agent/Embedded.h"
#include "agent/configuration/I4jConfiguration.h"
#include "agent/configuration/Keys.h"
#include "agent/configuration/SystrayConfiguration.h"
#include "agent/configuration/VitaleFacadeConfiguration.h"
#include "agent/stomp/client/configuration/OrxAgentStompClientConfiguration.h"
#include "agent/system/ContextClosedHandler.h"
#include "agent/system/HttpProxyManager.h"
#include "igcsante/IGCZuzerConfiguration.h"
#include "support/Attempt.h"

#include <QGuiApplication>

namespace agent {
namespace {

const support::Logger logger{"fr.dizirizadev.agent.configuration.Components"};

// Runs while start handles a failure, so the facade may still be null. An exception escaping from
// here would replace the one that start is about to rethrow.
template <class Facade>
void closeIfMade(const std::shared_ptr<Facade>& facade, std::string_view name) {
    if (!facade)
        return;
    logger.info("Closing {}", name);
    support::attempt(logger, [&] { facade->close(); }, {.level = support::LogLevel::Warn});
}

/// Without a display the toolkit falls back to a platform that shows nothing: a window would wait for ever.
bool canShowWindows(const Settings& settings) {
    const QString platform = QGuiApplication::platformName();
    if (platform != "offscreen" && platform != "minimal")
        return true;
    // The warning is for settings that ask for a window, which they also do by default for the
    // PIN; the answer is false either way.
    if (CpsFacadeConfiguration::wantsWindow(settings) || VitaleFacadeConfiguration::wantsWindow(settings))
        logger.warn("No display ({} platform): the windows are replaced by the silent providers, as with {}=none and "
                    "{}=none; the PIN comes with the backend's login command",
                    platform.toStdString(), keys::CPS_PIN_PROVIDER, keys::VITALE_DIALOG_PROVIDER);
    return false;
}

} // namespace

void Components::start(const Settings& settings, const std::function<void(quint16 port)>& endOtherInstances) {
    try {
        create(settings, endOtherInstances);
    } catch (...) {
        // Closed in the reverse of the order in which create makes them.
        closeIfMade(vitaleFacade_, "vitaleFacade");
        closeIfMade(cpsFacade_, "cpsFacade");
        throw;
    }
}

void Components::create(const Settings& settings, const std::function<void(quint16 port)>& endOtherInstances) {
    orxMockUpdater_ = I4jConfiguration::orxMockUpdater();
    const bool windows = canShowWindows(settings);
    cpsFacadeConfiguration_.emplace(
        settings, [] { QCoreApplication::exit(); }, windows);
    // Throws rather than give null, so the pointer can be dereferenced for the client below.
    cpsFacade_ = cpsFacadeConfiguration_->cpsFacade();
    vitaleFacade_ = VitaleFacadeConfiguration(settings, windows).vitaleFacade();

    // What can fail comes before the link: a command parked in a dialog would keep a failed start from ever ending.
    orvalaDiagnosisScanner_.emplace(
        cpsFacade_.get(), vitaleFacade_.get(),
        OrvalaDiagnosisScanner::probeUrlFor(settings.find(keys::PROBE_URL), settings.text(keys::BASE_URL)),
        settings.properties());
    // Read this early so that a bad link setting fails before the other instances are ended; the
    // client takes the result further down.
    LinkSettings linkSettings = OrxAgentStompClientConfiguration::linkSettings(settings);
    HttpProxyManager::install(settings);
    const quint16 port = OrxAgentController::configuredPort(settings);
    // Only now: a start that fails above leaves the running agent alone. The others hold the local port.
    endOtherInstances(port);
    // Has to follow the call above, as another instance may hold this port until then. The socket
    // is kept here until the controller takes it over.
    std::unique_ptr<QTcpServer> localPort = OrxAgentController::reservePort(port);
    orxAgentWsClient_ = OrxAgentStompClientConfiguration::orxAgentWsClient(std::move(linkSettings), *cpsFacade_,
                                                                           *vitaleFacade_, taskScheduler_);

    // Needs the client, whose end point it shows, and the updater and scanner made above.
    createTray(settings);
    context_.contextClosed.subscribe(
        [handler = ContextClosedHandler(taskScheduler_, &OrvalaSystrayManager::unregisterPreviousTrayIcons)] {
            handler.onApplicationEvent();
        });
    httpGetter_ = igcsante::IGCZuzerConfiguration::httpGetter();

    orxAgentController_.emplace(std::move(localPort), orxAgentWsClient_->getSessionId());
    // Published after createTray has subscribed, or the tray would miss it. The number is asked of
    // the controller because a configured 0 means any port.
    context_.webServerInitialized.publish(orxAgentController_->port());
}

void Components::createTray(const Settings& settings) {
    // The callbacks capture this and ask the client at each call, so they follow a session that
    // changes; this object must outlive the manager's use of them.
    systrayManager_ = SystrayConfiguration::systrayManager(
        {.version = embedded::VERSION,
         .sessionId = settings.text(keys::SESSION_ID, "null"),
         .endPointUrl = orxAgentWsClient_->getEndPointUrl(),
         .getSessionId = [this] { return orxAgentWsClient_->getSessionId(); },
         .isConnected = [this] { return orxAgentWsClient_->getSessionHandler().isConnected(); },
         .performShutdown = [this] { shutdownManager_.performShutdown(); }},
        *orxMockUpdater_, *orvalaDiagnosisScanner_);
    context_.webServerInitialized.subscribe([this](int port) { systrayManager_->onApplicationEvent(port); });
    // A desktop without a notification area is no failure: the start goes on and the manager
    // watches for one.
    if (!SystrayConfiguration::registerTrayIcon(*systrayManager_)) {
        logger.info("No notification area: running without a tray icon");
        systrayManager_->watchForNotificationArea();
    }
}

} // namespace agent
