#pragma once

#include "agent/system/OrvalaSystrayManager.h"

namespace agent {

struct SystrayConfiguration {
    static std::unique_ptr<OrvalaSystrayManager> systrayManager(OrvalaSystrayManager::Agent agent,
                                                                OrxInstall4jUpdater& i4jUpdater,
                                                                const OrvalaDiagnosisScanner& orvalaScanManager) {
        return std::make_unique<OrvalaSystrayManager>(std::move(agent), i4jUpdater, orvalaScanManager);
    }

    /// Null without a notification area.
    static QSystemTrayIcon* registerTrayIcon(OrvalaSystrayManager& systrayManager) {
        return systrayManager.addTrayIcon();
    }
};

} // namespace agent
