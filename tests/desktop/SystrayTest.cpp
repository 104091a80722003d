#include "agent/configuration/I4jConfiguration.h"
#include "agent/configuration/SystrayConfiguration.h"
#include "agent/diagnosis/OrvalaDiagnosisScanner.h"
#include "agent/system/OrxInstall4jUpdater.h"
#include "common/TestSupport.h"
#include "cps/providers/PinProviderFrame.h"
#include "desktop/FakeFacades.h"
#include "desktop/Translations.h"
#include "desktop/User.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <gmock/gmock.h>
#include <latch>

using namespace test;
using namespace agent;
using namespace testing;

namespace {

constexpr const char* TITLE = "Orvala-Santé® Lecteur PCSC - 1.2.3\n";

class Systray : public Test, public OrxInstall4jUpdater {
protected:
    bool checkAndForceUpdate() override { return update_(); }

    QAction& item(const QString& text) {
        const QList<QAction*> items = tray_->popupMenu().actions();
        return *items.value(std::ranges::find(items, text, &QAction::text) - items.begin());
    }

    /// The text of the about box and the colour of its dot.
    std::pair<std::string, QColor> about() {
        item("À propos").trigger();
        const QTextDocument& text = *user::find<QTextEdit>(user::window()).document();
        return {text.toPlainText().remove(QChar::ObjectReplacementCharacter).toStdString(),
                text.resource(QTextDocument::ImageResource, QUrl("status")).value<QImage>().pixelColor(6, 6)};
    }

    std::function<bool()> update_;
    support::Text sessionId_;
    bool connected_ = false;
    int stops_ = 0;

    FakeVitaleFacade vitale_;
    support::ProcessProperties properties_;
    OrvalaDiagnosisScanner scanner_{nullptr, &vitale_, "", properties_};
    std::unique_ptr<OrvalaSystrayManager> tray_ =
        SystrayConfiguration::systrayManager({.version = "1.2.3",
                                              .sessionId = "configured",
                                              .endPointUrl = "wss://me:secret@backend.example/<b>",
                                              .getSessionId = [this] { return sessionId_; },
                                              .isConnected = [this] { return connected_; },
                                              .performShutdown = [this] { ++stops_; }},
                                             *this, scanner_);
};

using SystrayThreads = Systray;

} // namespace

TEST_F(Systray, HasItsFourItemsAndStopsTheAgent) {
    std::vector<std::string> texts;
    for (const QAction* each : tray_->popupMenu().actions())
        texts.push_back(each->isSeparator() ? "-" : each->text().toStdString());
    EXPECT_THAT(texts, ElementsAre("À propos", "Vérifier les mise à jour", "-", "Diagnostique", "-",
                                   "Arréter la Orvala-Santé"));

    item("Arréter la Orvala-Santé").trigger();
    EXPECT_EQ(stops_, 1);
}

TEST_F(Systray, GoesWithoutAnIconWhereThereIsNoNotificationArea) {
    const LogCapture log;
    EXPECT_EQ(SystrayConfiguration::registerTrayIcon(*tray_), nullptr);
    OrvalaSystrayManager::unregisterPreviousTrayIcons();
    EXPECT_THAT(log.lines(), ElementsAre("INFO addTrayIcon()", "INFO unregisterPreviousTrayIcons()"));
}

TEST_F(Systray, RemovesTheIconsOfOtherWindowsTooFromAnyThread) {
    const cps::PinProviderFrame frame(true);
    user::Call(OrvalaSystrayManager::unregisterPreviousTrayIcons).result();
    EXPECT_THAT(desktop::TrayIcon::shown(), IsEmpty());
}

TEST_F(Systray, TheAboutBoxShowsTheStateOfTheMomentAndNoCredentials) {
    EXPECT_THAT(about(), Pair("   Serveur : wss://backend.example/<b>\n\n   Port local (HTTP) : 0\n\n"
                              "   Session Id : configured\n\n   Status:  Déconnecté\n",
                              QColor(255, 0, 0)));
    EXPECT_EQ(user::window().windowTitle(), TITLE);
    EXPECT_FALSE(user::window().isModal());

    tray_->onApplicationEvent(9998);
    sessionId_ = "live";
    connected_ = true;
    EXPECT_THAT(about(),
                Pair(EndsWith("(HTTP) : 9998\n\n   Session Id : live\n\n   Status:  Connecté\n"), QColor(0, 255, 0)));
}

TEST_F(Systray, TheUpdateItemSpeaksOnlyWhenTheVersionIsCurrent) {
    const LogCapture log;
    update_ = [] { return true; };
    item("Vérifier les mise à jour").trigger();
    update_ = []() -> bool { throw std::runtime_error("broken hook"); };
    item("Vérifier les mise à jour").trigger();
    EXPECT_THAT(user::visibleWindows(), IsEmpty());

    update_ = [] { return I4jConfiguration::orxMockUpdater()->checkAndForceUpdate(); };
    item("Vérifier les mise à jour").trigger();
    EXPECT_EQ(user::window().windowTitle(), TITLE);
    EXPECT_THAT(user::window().findChildren<QLabel*>(), Contains(Property(&QLabel::text, "Version à jour.")));
    EXPECT_THAT(log.lines(), ElementsAre("ERROR broken hook", "DEBUG checkAndForceUpdate"));
}

TEST_F(SystrayThreads, APromptCanBeAnsweredWhileTheDiagnosisWaitsForItsCommand) {
    cps::PinProviderFrame frame;
    std::latch commandOver(1);
    vitale_.onListing = [&] { commandOver.wait(); };
    user::Call command([&] {
        frame.selectActivity(ACTIVITIES);
        commandOver.count_down();
    });
    user::window();

    item("Diagnostique").trigger();
    EXPECT_FALSE(item("Diagnostique").isEnabled());
    user::validate();

    const QWidget& box = user::window();
    EXPECT_EQ(box.windowTitle(), "Diagnostique");
    EXPECT_FALSE(box.isModal());
    EXPECT_TRUE(box.screen()->availableGeometry().contains(box.geometry()));
    EXPECT_TRUE(user::find<QPlainTextEdit>(box).toPlainText().contains("Lecteur bifente 1"));
    user::waitUntil([&] { return item("Diagnostique").isEnabled(); });
}

TEST_F(SystrayThreads, APinIsAnsweredWhileTheBoxesAreOpen) {
    FakeCpsFacade cps;
    cps::PinProviderFrame frame;
    frame.registerCps(cps);
    item("Diagnostique").trigger();
    QWidget& diagnosis = user::window();
    EXPECT_EQ(QApplication::activeWindow(), &diagnosis);

    user::Call pin([&] { return std::string(frame.getPin()->reveal()); });
    user::waitUntil([&] { return QApplication::activeWindow() == &frame; });
    user::type("12");
    // Opened from the tray while the user types: it comes above the prompt, which is as large, and leaves the
    // keyboard where it is.
    item("À propos").trigger();
    user::waitUntil([] { return user::visibleWindows().size() == 3; });
    user::type("34\r");

    EXPECT_EQ(pin.result(), "1234");
    EXPECT_TRUE(diagnosis.isVisible());
    EXPECT_TRUE(frame.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    for (const QWidget* box : user::visibleWindows()) {
        EXPECT_FALSE(box->isModal());
        // The diagnosis came before the prompt, which came above it.
        EXPECT_EQ(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint), box != &diagnosis);
    }
    user::waitUntil([&] { return item("Diagnostique").isEnabled(); });
}

namespace {

std::vector<std::string> contextMenu(QTextEdit& text) {
    const std::unique_ptr<QMenu> menu(text.createStandardContextMenu());
    std::vector<std::string> items;
    for (const QAction* each : menu->actions())
        if (!each->isSeparator())
            items.push_back(each->text().remove('&').section('\t', 0, 0).toStdString());
    return items;
}

} // namespace

TEST_F(Systray, QtsOwnTextsSpeakFrenchWhenItsTranslationsAreThere) {
    item("À propos").trigger();
    auto& text = user::find<QTextEdit>(user::window());
    {
        QObject owner;
        EXPECT_FALSE(desktop::installQtTranslations(owner, "/nowhere"));
        EXPECT_THAT(contextMenu(text), ElementsAre("Copy", "Select All"));
    }
    QObject owner;
    ASSERT_TRUE(desktop::installQtTranslations(owner));
    EXPECT_THAT(contextMenu(text), ElementsAre("Copier", "Tout sélectionner"));
    const QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().remove('&'), "Annuler");
}
