// Opens every window of the desktop shell and saves a picture of each into the folder given. See scripts/screenshots.

#include "agent/configuration/I4jConfiguration.h"
#include "agent/diagnosis/OrvalaDiagnosisScanner.h"
#include "agent/system/OrvalaSystrayManager.h"
#include "agent/system/OrxInstall4jUpdater.h"
#include "cps/Errors.h"
#include "cps/providers/PinProviderFrame.h"
#include "desktop/FakeFacades.h"
#include "desktop/Translations.h"
#include "desktop/User.h"
#include "vitale/providers/DialogProviderPopup.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QProcess>
#include <QScreen>
#include <QTest>

using namespace test;
using vitale::model::CardType;

namespace {

/// From the screen, so that the picture shows what the user sees.
void save(const QString& name, const QRect& area) {
    QTest::qWait(400);
    const QString file = QDir(QApplication::arguments().at(1)).filePath(name + ".png");
    if (!QApplication::primaryScreen()->grabWindow(0).copy(area).save(file))
        throw std::runtime_error("Cannot write " + file.toStdString());
}

/// The one window shown; `also` widens the picture.
void shoot(const QString& name, const QRect& also = {}) {
    QWidget& window = user::window();
    save(name, window.geometry() | also);
    window.close();
}

template <class Question>
void shootPrompt(const QString& name, Question question, const std::string& keys = {}) {
    const user::Call call(question);
    user::window();
    QTest::qWait(100);
    if (!keys.empty())
        user::type(keys);
    shoot(name);
}

/// Keys that come as the window gets the keyboard, the end of a phone number with its Enter: none is taken, and the
/// window says so once the keyboard is quiet.
template <class Question>
void shootKeysTypedTooEarly(const QString& name, Question question) {
    const user::Call call(question);
    user::waitUntil([] {
        const QWidget* focus = QApplication::focusWidget();
        return focus && focus->objectName() == "pinPasswordField" && focus->window()->isActiveWindow();
    });
    QTest::keyClicks(QApplication::focusWidget(), "5678\r");
    user::keyboard();
    shoot(name);
}

/// A pasted text that the field refuses.
template <class Question>
void shootRefusedPaste(const QString& name, Question question) {
    const user::Call call(question);
    QApplication::clipboard()->setText("12ab34");
    QTest::keyClick(&user::keyboard(), Qt::Key_V, Qt::ControlModifier);
    shoot(name);
}

/// Another program has the keyboard when the window comes up: it leaves it there and waits for the user.
template <class Question>
void shootWaitingForTheUser(const QString& name, Question question) {
    QProcess other;
    other.start("xmessage", {"-name", "practice", "-geometry", "+0+0", "Dossier patient"});
    other.waitForStarted();
    QProcess::execute("xdotool",
                      {"search", "--sync", "--onlyvisible", "--classname", "practice", "windowfocus", "--sync"});
    {
        const user::Call call(question);
        user::window();
        shoot(name);
    }
    other.kill();
    other.waitForFinished();
}

void shootCpsWindow() {
    FakeCpsFacade cps;
    cps::PinProviderFrame frame;
    frame.showError(std::nullopt,
                    R"(Erreur lors du chargement du module C:\Program Files\Orvala\lib\cps3_pkcs11_w64.dll.)");
    shoot("cps-module-error");

    frame.registerCps(cps);
    const auto relogin = [&] {
        frame.showError(cps::Errors::PIN_ERROR, cps::getMessage(cps::Errors::PIN_ERROR));
        frame.getPin();
    };
    shootPrompt("cps-pin", relogin, "1234");
    // The top row of a French keyboard without Shift, then too few digits.
    const auto askPin = [&] { frame.getPin(); };
    shootPrompt("cps-pin-digits-only", askPin, "&");
    shootPrompt("cps-pin-length", askPin, "12\r");
    shootKeysTypedTooEarly("cps-pin-keys-too-early", askPin);
    shootRefusedPaste("cps-pin-refused-paste", askPin);
    shootWaitingForTheUser("cps-pin-waits-for-the-user", relogin);
    frame.showError(cps::Errors::PIN_LOCKED_ERROR, cps::getMessage(cps::Errors::PIN_LOCKED_ERROR));
    shoot("cps-locked");
    cps.readers.push_back({5, "Lecteur USB 1", false});
    shootPrompt("cps-pin-two-readers", relogin, "1234");
    cps.readers = {{4, "Lecteur USB 0", false}};
    shootPrompt("cps-no-card", [&] { frame.getPin(); });
    cps.readers.clear();
    shootPrompt("cps-no-reader", relogin);
    shootPrompt("cps-activity", [&] { frame.selectActivity(ACTIVITIES); });
}

/// Two cards: the user picked the second reader and typed a wrong PIN. The window asks again for that card.
void shootTwoReadersAfterAWrongPin() {
    FakeCpsFacade cps;
    cps.readers = {{0, "Lecteur CPS 1", true}, {1, "Lecteur B", true}};
    cps::PinProviderFrame frame;
    frame.registerCps(cps);
    user::Call first([&] { return frame.getPin(); });
    user::choose("cardReaderList", 1);
    user::type("0000\r");
    first.result();
    shootPrompt(
        "cps-pin-two-readers-wrong-pin",
        [&] {
            frame.showError(cps::Errors::PIN_ERROR, cps::getMessage(cps::Errors::PIN_ERROR));
            frame.getPin();
        },
        "4321");

    // Then that card leaves its reader: the window asks for it, with no PIN field, and keeps to that reader.
    cps.readers[1].cardPresent = false;
    shootPrompt("cps-chosen-reader-empty", [&] {
        frame.showError(cps::Errors::NO_CARD, cps::getMessage(cps::Errors::NO_CARD));
        frame.getPin();
    });
}

/// The card in use, in the first reader, has left it, or another card stands there: the window asks on that reader.
void shootCardInUseGone() {
    FakeCpsFacade cps;
    cps.readers = {{0, "Lecteur CPS 1", false}, {1, "Lecteur B", true}};
    cps.loginReader = 0;
    cps::PinProviderFrame frame;
    frame.registerCps(cps);
    for (const auto& [name, error, present] :
         {std::tuple{"cps-card-in-use-removed", cps::Errors::CARD_REMOVED_ERROR, false},
          std::tuple{"cps-card-in-use-changed", cps::Errors::CARD_CHANGED_ERROR, true}}) {
        cps.readers[0].cardPresent = present;
        // Named again: clang 14 captures no structured binding.
        shootPrompt(name, [&, failure = error] {
            frame.showError(failure, cps::getMessage(failure));
            frame.getPin();
        });
    }
}

void shootVitaleWindows() {
    vitale::providers::DialogProviderPopup popup;
    shootPrompt("vitale-insert-card", [&] {
        popup.waitUserAction("Veuillez introduite une carte vitale et une carte CPS \n"
                             "afin de détecter automatiquement les lecteurs utilisés",
                             CardType::VITALE);
    });
    shootPrompt("vitale-beneficiary", [&] { popup.selectBeneficiaire(BENEFICIAIRES); });
    shootPrompt("vitale-insert-cps",
                [&] { popup.waitUserAction("Veuillez insérer votre carte CPS dans le lecteur", CardType::CPS); });
    const auto askPin = [&] { popup.getPin("Code pin invalide, il vous reste 2 essai(s)"); };
    shootPrompt("vitale-cps-pin", askPin, "1234");
    shootPrompt("vitale-cps-pin-digits-only", askPin, "1a");
    shootKeysTypedTooEarly("vitale-cps-pin-keys-too-early", askPin);
    shootWaitingForTheUser("vitale-cps-pin-waits-for-the-user", askPin);
    popup.showError("Carte vitale non insérée", CardType::VITALE);
    shoot("vitale-error");
}

/// A command asks for the PIN while the user reads the diagnosis: its window comes above the box and takes the keys.
void shootPinOverDiagnosis(agent::OrvalaSystrayManager& tray, FakeCpsFacade& cps) {
    tray.popupMenu().actions().at(3)->trigger();
    QWidget& box = user::window();
    cps::PinProviderFrame frame;
    frame.registerCps(cps);
    const user::Call call([&] { frame.getPin(); });
    user::waitUntil([&] { return QApplication::activeWindow() == &frame; });
    user::type("12");
    save("diagnosis-with-pin", box.geometry() | frame.geometry());
    box.close();
}

void shootTray() {
    FakeCpsFacade cps;
    FakeVitaleFacade vitale;
    const auto updater = agent::I4jConfiguration::orxMockUpdater();
    const agent::OrvalaDiagnosisScanner scanner(
        &cps, &vitale, agent::OrvalaDiagnosisScanner::probeUrlFor({}, "wss://backend.example/orx-agent-backend"),
        support::ProcessProperties::instance());
    agent::OrvalaSystrayManager tray({.version = "1.0.0",
                                      .sessionId = {},
                                      .endPointUrl = "wss://backend.example/orx-agent-backend",
                                      .getSessionId = [] { return "6f1c2a9e-8d47-4b35-9a10-3c5e7b2d4f68"; },
                                      .isConnected = [] { return true; },
                                      .performShutdown = [] {}},
                                     *updater, scanner);
    tray.onApplicationEvent(9998);

    user::waitUntil(QSystemTrayIcon::isSystemTrayAvailable);
    const QSystemTrayIcon* icon = tray.addTrayIcon();
    QTest::qWait(1000);
    const QPoint centre = icon->geometry().center();
    QProcess::execute("xdotool", {"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "3"});
    shoot("tray-menu", icon->geometry());

    for (const auto& [item, name] : {std::pair{0, "about"}, {1, "update"}, {3, "diagnosis"}}) {
        tray.popupMenu().actions().at(item)->trigger();
        shoot(name);
    }
    shootPinOverDiagnosis(tray, cps);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    desktop::installQtTranslations(application);
    if (QApplication::arguments().size() != 2)
        qFatal("Usage: desktop_screenshots FOLDER");
    shootCpsWindow();
    shootTwoReadersAfterAWrongPin();
    shootCardInUseGone();
    shootVitaleWindows();
    shootTray();
}
