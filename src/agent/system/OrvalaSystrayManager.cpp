/*
 * Puts an icon in the notification area and answers its menu with an about box, an update check, a
 * diagnosis and a shutdown. The menu is built once, in the constructor, and handed to the icon
 * when addTrayIcon creates it, either directly or from the timer of watchForNotificationArea. Menu
 * actions start on the GUI thread, wrapped so that their exceptions stay inside; the diagnosis
 * scan alone moves to a thread of its own, and its report comes back through mailbox_ to be shown.
 */
#include "agent/system/OrvalaSystrayManager.h"

#include "agent/diagnosis/DiagnostiquePanel.h"
#include "agent/diagnosis/OrvalaDiagnosisScanner.h"
#include "agent/system/OrxInstall4jUpdater.h"
#include "desktop/Look.h"
#include "support/Attempt.h"
#include "support/Url.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTextEdit>
#include <QThread>
#include <QtMath>

namespace agent {
namespace {

const support::Logger logger{"fr.dizirizadev.agent.system.OrvalaSystrayManager"};

// Qt tells nobody when a notification area appears. Asking is cheap, and stops once the icon is there.
constexpr std::chrono::seconds TRAY_WATCH_INTERVAL(2);

/// Read like a label, but the session id can be copied from it.
QTextEdit* createAboutText() {
    auto* text = new QTextEdit;
    text->setReadOnly(true);
    text->setFont(desktop::plainFont(14));
    text->setFrameShape(QFrame::NoFrame);
    text->viewport()->setAutoFillBackground(false);
    // Without wrapping, the document is as wide as its longest line, which lets showAbout size the
    // widget from the document.
    text->setLineWrapMode(QTextEdit::NoWrap);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return text;
}

} // namespace

// The title reads agent_.version, not the parameter, which has been moved from by then; this needs
// agent_ declared before title_.
OrvalaSystrayManager::OrvalaSystrayManager(Agent agent, OrxInstall4jUpdater& i4jUpdater,
                                           const OrvalaDiagnosisScanner& orvalaScanManager)
    : agent_(std::move(agent)), i4jUpdater_(i4jUpdater), orvalaScanManager_(orvalaScanManager),
      title_(QString::fromStdString("Orvala-Santé® Lecteur PCSC - " + agent_.version + "\n")),
      icon_(desktop::image("48.png")) {
    createPopupMenu();
}

QSystemTrayIcon* OrvalaSystrayManager::addTrayIcon() {
    logger.info("addTrayIcon()");
    if (icon_.isNull() || !QSystemTrayIcon::isSystemTrayAvailable())
        return nullptr;
    trayIcon_.emplace(icon_, title_, popupMenu_);
    // The icon is the context object, so the connection goes away with it if the optional is
    // emptied or filled again.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &*trayIcon_, [] {
        logger.info("Shutdown detected");
        unregisterPreviousTrayIcons();
    });
    return &*trayIcon_;
}

void OrvalaSystrayManager::watchForNotificationArea() {
    // These platforms never have one.
    const QString platform = QGuiApplication::platformName();
    if (trayIcon_ || platform == "offscreen" || platform == "minimal")
        return;
    trayWatch_.callOnTimeout([this] {
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            return;
        // The watch ends even if addTrayIcon then returns null, as it does for a null icon image,
        // which is loaded only in the constructor.
        trayWatch_.stop();
        if (addTrayIcon())
            logger.info("Notification area found: tray icon added");
    });
    trayWatch_.start(TRAY_WATCH_INTERVAL);
}

void OrvalaSystrayManager::unregisterPreviousTrayIcons() {
    logger.info("unregisterPreviousTrayIcons()");
    const auto removeAll = [] {
        for (desktop::TrayIcon* icon : desktop::TrayIcon::shown()) {
            icon->hide();
            logger.info("SystrayManager DONE {}", icon->toolTip().toStdString());
        }
    };
    // A blocking queued call made from the GUI thread itself would deadlock, hence the direct
    // call. From another thread, the GUI thread's event loop must be running, or the wait does not
    // end.
    if (QThread::currentThread() == qApp->thread())
        removeAll();
    else
        QMetaObject::invokeMethod(qApp, removeAll, Qt::BlockingQueuedConnection);
}

void OrvalaSystrayManager::createPopupMenu() {
    // A failure that got out into the event loop would end the agent.
    const auto addItem = [this](const QString& text, void (OrvalaSystrayManager::*action)()) {
        // Captures action by value, since the click comes long after addItem has returned.
        return popupMenu_.addAction(text, [this, action] { support::attempt(logger, [&] { (this->*action)(); }); });
    };
    popupMenu_.setFont(desktop::plainFont(12));
    addItem("À propos", &OrvalaSystrayManager::showAbout);
    addItem("Vérifier les mise à jour", &OrvalaSystrayManager::checkForUpdate);
    popupMenu_.addSeparator();
    // Kept so that startDiagnosis can disable the item while a scan runs.
    diagnosisItem_ = addItem("Diagnostique", &OrvalaSystrayManager::startDiagnosis);
    popupMenu_.addSeparator();
    addItem("Arréter la Orvala-Santé", &OrvalaSystrayManager::stop);
}

void OrvalaSystrayManager::showAbout() {
    QTextEdit* text = createAboutText();
    aboutBox_.emplace(title_, icon_, text);
    // If one of the agent's functions throws, the box still opens with the lines written so far.
    support::attempt(logger, [&] { setMessage(*text); });
    const QSizeF size = text->document()->size();
    // Rounded up, because the size is fractional and the scroll bars are off: a text of 310.4 by
    // 150.2 gets 311 by 151, where 310 by 150 would cut its edge.
    text->setFixedSize(qCeil(size.width()), qCeil(size.height()));
    aboutBox_->present();
}

void OrvalaSystrayManager::setMessage(QTextEdit& text) const {
    // Asked once, so that the dot and the word after it cannot disagree if the link changes
    // meanwhile.
    const bool connected = agent_.isConnected();
    QTextCursor cursor(text.document());
    const auto append = [&](const std::string& piece) { cursor.insertText(QString::fromStdString(piece)); };

    append("   Serveur : " + support::withoutUserInfo(agent_.endPointUrl) + "\n");
    append("\n   Port local (HTTP) : " + std::to_string(serverPort_) + "\n");
    // The current session id comes first, then the fixed one, then an empty string if neither is
    // there.
    append("\n   Session Id : " + agent_.getSessionId().value_or(agent_.sessionId.value_or("")) + "\n");
    append("\n   Status: ");
    cursor.insertImage(createCircleIcon(connected ? Qt::green : Qt::red), "status");
    append(connected ? " Connecté\n" : " Déconnecté\n");
}

QImage OrvalaSystrayManager::createCircleIcon(const QColor& colour) {
    QImage dot(12, 12, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the corners around the disc must be cleared.
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(dot.rect());
    painter.end();
    return dot;
}

void OrvalaSystrayManager::checkForUpdate() {
    // True means that an installer has started, so there is nothing to say. An exception goes to
    // the menu's wrapper, and no box claims that the version is current.
    if (i4jUpdater_.checkAndForceUpdate())
        return;
    updateBox_.emplace(title_, icon_, new QLabel("Version à jour."));
    updateBox_->setMinimumWidth(400); // Room for the title.
    updateBox_->present();
}

// Not on the GUI thread: the scan lists the readers through the card libraries, whose calls can take seconds or hang
// (and a reader-library call waits for the one under way), and the probe waits up to 10 s for an answer.
void OrvalaSystrayManager::startDiagnosis() {
    // Assigning over an earlier jthread joins it first. That wait is short, as the item is enabled
    // again only by the last statement of that thread.
    diagnosis_ = std::jthread([this] {
        support::logging::setThreadName("diagnosis");
        // An exception leaving the thread's function would terminate the process.
        support::attempt(logger, [this] {
            mailbox_.post([this, report = orvalaScanManager_.check()] {
                support::attempt(logger, [&] { showDiagnosis(report); });
            });
        });
        // Outside the attempt, so that a failed scan also gives the item back.
        mailbox_.post([this] { diagnosisItem_->setEnabled(true); });
    });
    // Comes before the enabling even if the scan ends at once, because that is posted to this
    // thread and waits until this method has returned. If the thread cannot be started, the item
    // stays enabled.
    diagnosisItem_->setEnabled(false);
}

void OrvalaSystrayManager::showDiagnosis(const OrxScanReport& report) {
    logger.debug("report complete");
    const std::string reportAsString = report.toIndentedJson();
    logger.debug("open diagnostique Panel");
    diagnosisBox_.emplace("Diagnostique", QPixmap(), new DiagnostiquePanel(reportAsString, report));
    diagnosisBox_->present();
}

void OrvalaSystrayManager::stop() {
    // Hidden before the shutdown, which may not return. There is no icon when no notification area
    // was found.
    if (trayIcon_)
        trayIcon_->hide();
    agent_.performShutdown();
}

} // namespace agent
