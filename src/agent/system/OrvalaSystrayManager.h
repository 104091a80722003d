#pragma once

#include "desktop/InformationBox.h"
#include "desktop/TrayIcon.h"
#include "support/Mailbox.h"
#include "support/Text.h"

#include <QTimer>
#include <memory>
#include <optional>
#include <thread>

class QTextEdit;

namespace agent {

class OrvalaDiagnosisScanner;
class OrxInstall4jUpdater;
struct OrxScanReport;

/// The agent's icon in the notification area, its menu and the boxes that the menu opens. GUI thread only, unless an
/// operation says otherwise.
class OrvalaSystrayManager {
public:
    /// What the tray knows of the rest of the agent. The functions are called on the GUI thread.
    struct Agent {
        std::string version;
        /// Shown when `getSessionId` gives nothing.
        support::Text sessionId;
        std::string endPointUrl;
        std::function<support::Text()> getSessionId;
        std::function<bool()> isConnected;
        std::function<void()> performShutdown;
    };

    /// The hook and the scanner must outlive the manager, whose destruction waits for a running diagnosis.
    OrvalaSystrayManager(Agent agent, OrxInstall4jUpdater& i4jUpdater, const OrvalaDiagnosisScanner& orvalaScanManager);

    /// Shows the icon. Null when there is no notification area: the agent then runs without.
    QSystemTrayIcon* addTrayIcon();
    /// After an addTrayIcon that found no notification area: adds the icon when one appears on the display, as at the
    /// start of a session, where the agent may come before the desktop's panel.
    void watchForNotificationArea();
    /// The local web server listens on that port.
    void onApplicationEvent(int serverPort) { serverPort_ = serverPort; }
    /// Removes every icon of the process before it returns. From another thread, it waits for the GUI thread.
    static void unregisterPreviousTrayIcons();

    QMenu& popupMenu() { return popupMenu_; }

private:
    void createPopupMenu();
    void showAbout();
    void setMessage(QTextEdit& text) const;
    static QImage createCircleIcon(const QColor& colour);
    void checkForUpdate();
    void startDiagnosis();
    void showDiagnosis(const OrxScanReport& report);
    void stop();

    Agent agent_;
    OrxInstall4jUpdater& i4jUpdater_;
    const OrvalaDiagnosisScanner& orvalaScanManager_;
    int serverPort_ = 0;

    QString title_;
    QPixmap icon_;
    QMenu popupMenu_;
    QAction* diagnosisItem_ = nullptr;
    std::optional<desktop::TrayIcon> trayIcon_;
    QTimer trayWatch_;
    // One box of each kind: a new one takes the place of the last.
    std::optional<desktop::InformationBox> aboutBox_;
    std::optional<desktop::InformationBox> updateBox_;
    std::optional<desktop::InformationBox> diagnosisBox_;

    support::Mailbox mailbox_;
    /// Last, so that it is joined while the other members are still there.
    std::jthread diagnosis_;
};

} // namespace agent
