#pragma once

#include "agent/ApplicationContext.h"
#include "agent/configuration/CpsFacadeConfiguration.h"
#include "agent/diagnosis/OrvalaDiagnosisScanner.h"
#include "agent/stomp/client/rest/OrxAgentController.h"
#include "agent/stomp/client/stomp/OrxAgentStompClient.h"
#include "agent/system/OrvalaSystrayManager.h"
#include "agent/system/OrxInstall4jUpdater.h"
#include "agent/system/ShutdownManager.h"
#include "igcsante/CertificateFetcher.h"

namespace agent {

/// The agent's long-lived objects and how they are wired. Made on the GUI thread; they live until the process halts.
class Components {
public:
    explicit Components(ApplicationContext& context) : context_(context) {}

    /// When a component cannot be made, closes the facades made so far and throws. `endOtherInstances` runs once
    /// everything that can fail without the other instances' port has been made and checked; it is given that port.
    void start(const Settings& settings, const std::function<void(quint16 port)>& endOtherInstances);

private:
    void create(const Settings& settings, const std::function<void(quint16 port)>& endOtherInstances);
    void createTray(const Settings& settings);

    ApplicationContext& context_;
    ShutdownManager shutdownManager_{context_};
    std::unique_ptr<OrxInstall4jUpdater> orxMockUpdater_;
    std::optional<CpsFacadeConfiguration> cpsFacadeConfiguration_;
    std::shared_ptr<cps::CpsFacade> cpsFacade_;
    std::shared_ptr<vitale::VitaleFacade> vitaleFacade_;
    std::optional<OrvalaDiagnosisScanner> orvalaDiagnosisScanner_;
    std::unique_ptr<OrxAgentStompClient> orxAgentWsClient_;
    std::unique_ptr<OrvalaSystrayManager> systrayManager_;
    std::unique_ptr<igcsante::CertificateFetcher> httpGetter_;
    std::optional<OrxAgentController> orxAgentController_;
    /// Last, so that its thread ends before what it uses is destroyed.
    TaskScheduler taskScheduler_{"backend-link"};
};

} // namespace agent
