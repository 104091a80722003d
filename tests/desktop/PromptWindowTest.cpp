/*
 * Puts each CPS or Vitale question from a user::Call, which stays parked while the test body finds
 * the window and acts on it with Qt key, mouse and clipboard events, and then compares what the
 * caller got back. Answers are mostly turned into text, so that one table of questions can feed
 * the same test bodies whether a prompt yields a PIN, an index or a yes or no. The first half
 * covers how a question ends: answered, given up, withdrawn with its session, replaced by a newer
 * one or cut off by the destruction of its window. The rest covers timing and presentation: keys
 * that arrive too early, long list items, keyboard hints and accessibility.
 */
#include "cps/providers/PinProviderFrame.h"
#include "desktop/ElidingList.h"
#include "desktop/FakeFacades.h"
#include "desktop/User.h"
#include "support/Questions.h"
#include "vitale/providers/DialogProviderPopup.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace test;
using vitale::model::CardType;

namespace {

// The facade is declared before the frame it is registered with, so it is built first and
// destroyed last. Tests change cps.readers and cps.pinRule after construction and before they ask.
struct Windows {
    Windows() { pinFrame.registerCps(cps); }

    FakeCpsFacade cps;
    cps::PinProviderFrame pinFrame;
    vitale::providers::DialogProviderPopup popup;
};

// An absent PIN reads "null", which keeps it apart from a PIN that is present but empty.
std::string pinOrNull(const std::optional<support::Secret>& pin) {
    return pin ? std::string(pin->reveal()) : "null";
}

// One prompt and the two texts it can end with. The name serves both to look the row up and as the
// suffix of the generated test names, so it must be unique and made of characters GoogleTest
// accepts there.
struct Question {
    const char* name;
    const char* title;
    // Blocks until the question ends, then gives the answer as text, so that rows with different
    // return types can be compared alike.
    std::function<std::string(Windows&)> ask;
    /// What is typed before the answer.
    const char* keys;
    // The result when the keys are typed and the window is validated. Rows without keys expect the
    // choice that stands when the window opens, hence "0" for the lists.
    const char* validated;
    // The result of cancelling, of closing the window, of a withdrawn session and of a destroyed
    // window: the tests expect the same text for all four.
    const char* givenUp;
};

const Question QUESTIONS[] = {
    {"CpsPin", "CPS",
     [](Windows& windows) -> std::string {
         // This frame reports a cancelled PIN by an exception, where the popup returns an empty
         // optional. Catching it here lets the shared tests treat both as plain text.
         try {
             return pinOrNull(windows.pinFrame.getPin());
         } catch (const cps::CancelException&) {
             return "cancelled";
         }
     },
     "2468", "2468", "cancelled"},
    {"Activity", "CPS", [](Windows& windows) { return support::toString(windows.pinFrame.selectActivity(ACTIVITIES)); },
     "", "0", "-1"},
    {"VitaleSidePin", "CPS", [](Windows& windows) { return pinOrNull(windows.popup.getPin({})); }, "1234", "1234",
     "null"},
    {"CpsCard", "CPS",
     [](Windows& windows) { return support::toString(windows.popup.waitUserAction("?", CardType::CPS)); }, "", "true",
     "false"},
    {"VitaleCard", "Vitale",
     [](Windows& windows) { return support::toString(windows.popup.waitUserAction("?", CardType::VITALE)); }, "",
     "true", "false"},
    {"Beneficiaire", "Vitale",
     [](Windows& windows) { return support::toString(windows.popup.selectBeneficiaire(BENEFICIAIRES)); }, "", "0",
     "null"},
};

// The name must be that of a row in the table, since the iterator found is dereferenced directly.
// Comparing against a string_view compares characters, not pointers.
const Question& question(std::string_view name) {
    return *std::ranges::find_if(QUESTIONS, [&](const Question& each) { return each.name == name; });
}

// GoogleTest builds a new fixture for each test and row, so a session withdrawn in one test has no
// effect on the windows of the next.
class PromptThreads : public testing::TestWithParam<Question> {
protected:
    void answer(void (*gesture)()) {
        if (*GetParam().keys)
            user::type(GetParam().keys);
        gesture();
    }

    /// As the command of a link's session would.
    std::string ask(std::uint64_t session = 1) {
        // A named local, so that the session lasts until the question has returned. An unnamed
        // temporary would end with its own statement, before the question is even asked.
        const support::QuestionSession asking(session);
        return GetParam().ask(*windows_);
    }

    // A row may ask through either object, so the withdrawal goes to both.
    void withdraw(std::uint64_t session) {
        windows_->pinFrame.withdrawQuestions(session);
        windows_->popup.withdrawQuestions(session);
    }

    // Optional so that a test can destroy the windows while a question is pending; in_place builds
    // them with the fixture, where a plain optional would start empty.
    std::optional<Windows> windows_{std::in_place};
};

INSTANTIATE_TEST_SUITE_P(Each, PromptThreads, testing::ValuesIn(QUESTIONS),
                         [](const auto& row) { return row.param.name; });

} // namespace

TEST_P(PromptThreads, ParksTheCallerUntilEachKindOfAnswerAndComesBack) {
    // Validation comes after a cancel and again after a close, on the same windows: a question
    // that was given up must leave the window able to take an answer next time.
    for (const auto gesture : {user::cancel, user::validate, user::closeWindow, user::validate}) {
        user::Call call([this] { return ask(); });
        const QWidget& window = user::window();
        EXPECT_EQ(window.windowTitle(), GetParam().title);
        EXPECT_EQ(window.size(), QSize(514, 337));
        // Centres the window with whole-number halves of 514 and 337, that is 257 and 168. On a
        // screen of 1920 by 1080 the corner lies at 960 - 257 = 703 and 540 - 168 = 372.
        EXPECT_EQ(window.pos(), QPoint(window.screen()->size().width() / 2 - 257, //
                                       window.screen()->size().height() / 2 - 168));
        EXPECT_TRUE(window.windowFlags().testFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
        EXPECT_FALSE(window.windowIcon().isNull());
        EXPECT_FALSE(call.hasReturned());

        answer(gesture);
        // The gestures are plain function pointers, so comparing them tells which text to expect.
        EXPECT_EQ(call.result(), gesture == user::validate ? GetParam().validated : GetParam().givenUp);
        EXPECT_TRUE(user::visibleWindows().empty());
        // The window is hidden but still exists, so its fields can be examined. Undo must not
        // bring a typed PIN back: an empty field alone would not show that its history is gone
        // too.
        for (QLineEdit* field : window.findChildren<QLineEdit*>()) {
            field->undo();
            EXPECT_TRUE(field->text().isEmpty());
        }
    }
}

TEST_P(PromptThreads, CanBeAskedOnTheGuiThread) {
    // Queued before the question, because ask() does not return to this thread until it is
    // answered. The timer can fire only if the question runs an event loop while it waits.
    QTimer::singleShot(0, [this] { answer(user::validate); });
    EXPECT_EQ(ask(), GetParam().validated);
}

TEST_P(PromptThreads, AWithdrawnSessionHasItsQuestionsGivenUpAsAnnulerWouldAndNoneOfALaterSession) {
    user::Call waiting([this] { return ask(1); });
    user::window();
    withdraw(1);
    EXPECT_EQ(waiting.result(), GetParam().givenUp);
    EXPECT_TRUE(user::visibleWindows().empty());

    // The session stays withdrawn: a question it asks afterwards ends without a gesture and leaves
    // no window behind.
    EXPECT_EQ(user::Call([this] { return ask(1); }).result(), GetParam().givenUp);
    EXPECT_TRUE(user::visibleWindows().empty());

    user::Call later([this] { return ask(2); });
    user::window();
    // Late, as a withdrawal posted before the question of the next session would come.
    withdraw(1);
    // Lets a withdrawal that was posted take effect before the check; otherwise the question could
    // look unharmed merely because nothing had been delivered yet.
    QCoreApplication::processEvents();
    EXPECT_FALSE(later.hasReturned());
    answer(user::validate);
    EXPECT_EQ(later.result(), GetParam().validated);

    // A question asked outside any session.
    user::Call outside([this] { return ask(0); });
    user::window();
    // Session 0 is lower than the withdrawn number, yet its question must survive: it does not
    // count as an earlier session.
    withdraw(2);
    QCoreApplication::processEvents();
    answer(user::validate);
    EXPECT_EQ(outside.result(), GetParam().validated);
}

TEST_P(PromptThreads, GivesUpWhenTheWindowIsDestroyed) {
    // The reference is taken here, before the call starts. Going through ask() would make the
    // caller read windows_ while reset() below is emptying it.
    user::Call call([&windows = *windows_] { return GetParam().ask(windows); });
    user::window();
    windows_.reset();
    EXPECT_EQ(call.result(), GetParam().givenUp);
}

namespace {

// Stands in the key table for a key that must not end the question. It is compared by content, so
// no real answer may have this text.
constexpr const char* ASKING = "still asking";

/// A window as the user finds it, and what the first key that the user presses does.
struct KeyCase {
    const char* name;
    const char* question;
    std::vector<cps::model::CardReaderInfo> cpsReaders;
    /// What is typed before the key.
    const char* keys;
    // Object name of the widget that has the focus when the window opens.
    const char* firstFocus;
    // Expected result of Return and of the keypad's Enter alike, or ASKING; the two fields below
    // are read the same way.
    const char* enter;
    const char* space;
    const char* escape;
};

const std::vector<cps::model::CardReaderInfo> CARD{{4, "A", true}};
// Differs from CARD in the last flag alone. With this flag false, the CPS PIN question starts on
// the button instead of the field, and Enter leaves it open.
const std::vector<cps::model::CardReaderInfo> NO_CARD{{4, "A", false}};
const std::vector<cps::model::CardReaderInfo> TWO_READERS{{1, "A", false}, {2, "B", true}};

const KeyCase KEY_CASES[] = {
    {"CpsPin", "CpsPin", CARD, "1234", "pinPasswordField", "1234", ASKING, "cancelled"},
    {"CpsPinBesideTheReaderList", "CpsPin", TWO_READERS, "1234", "pinPasswordField", "1234", ASKING, "cancelled"},
    {"CpsPinWithoutCard", "CpsPin", NO_CARD, "", "okButton", ASKING, ASKING, "cancelled"},
    {"CpsPinWithoutReader", "CpsPin", {}, "", "okButton", ASKING, ASKING, "cancelled"},
    {"Activity", "Activity", CARD, "", "okButton", "0", "0", "-1"},
    {"VitaleSidePin", "VitaleSidePin", CARD, "1234", "pinPasswordField", "1234", ASKING, "null"},
    {"CpsCard", "CpsCard", CARD, "", "okButton", "true", "true", "false"},
    {"VitaleCard", "VitaleCard", CARD, "", "okButton", "true", "true", "false"},
    {"Beneficiaire", "Beneficiaire", CARD, "", "okButton", "0", "0", "null"},
};

class PromptKeyThreads : public testing::TestWithParam<KeyCase> {};

INSTANTIATE_TEST_SUITE_P(Each, PromptKeyThreads, testing::ValuesIn(KEY_CASES),
                         [](const auto& row) { return row.param.name; });

} // namespace

// Asks the question four times on the same windows, once per key, so each round also shows that
// the previous one left the focus and the default button as they should be.
TEST_P(PromptKeyThreads, TheFirstFocusAndTheDefaultButtonDoWhatTheWindowAsks) {
    const KeyCase& row = GetParam();
    // The qualifier is needed: the local variable hides the function of the same name from its own
    // initializer on.
    const Question& question = ::question(row.question);
    Windows windows;
    windows.cps.readers = row.cpsReaders;
    const std::tuple<Qt::Key, const char*, const char*> presses[] = {
        {Qt::Key_Return, "Return", row.enter},
        {Qt::Key_Enter, "Enter", row.enter},
        {Qt::Key_Space, "Space", row.space},
        {Qt::Key_Escape, "Escape", row.escape},
    };
    for (const auto& [key, keyName, expected] : presses) {
        SCOPED_TRACE(keyName);
        user::Call call([&] { return question.ask(windows); });
        EXPECT_EQ(user::keyboard().objectName(), row.firstFocus);
        EXPECT_TRUE(user::find<QPushButton>(user::window(), "okButton").isDefault());
        if (*row.keys)
            user::type(row.keys);
        user::press(key);
        if (expected != std::string_view(ASKING)) {
            EXPECT_EQ(call.result(), expected);
            continue;
        }
        // The same question again, or still: the user's next key goes where the first went.
        EXPECT_EQ(user::keyboard().objectName(), row.firstFocus);
        EXPECT_FALSE(call.hasReturned());
        // The key left the question open, so Escape ends it; this also lets the parked caller
        // return before the next round asks again.
        user::press(Qt::Key_Escape);
        EXPECT_EQ(call.result(), row.escape);
    }
}

TEST(PromptWindowThreads, ANewerQuestionEndsTheOlderRatherThanAnsweringIt) {
    vitale::providers::CpsPinProviderFrame frame;
    user::Call older([&] { return frame.waitUserAction("older", CardType::CPS); });
    user::window();
    user::Call newer([&] { return frame.waitUserAction("newer", CardType::CPS); });

    // No gesture has been made yet, so the arrival of the newer question is what gives up the
    // older one. The validation that follows must then reach the newer alone.
    EXPECT_FALSE(older.result());
    user::validate();
    EXPECT_TRUE(newer.result());
}

TEST(PromptWindowThreads, ALongItemKeepsItsEndWhenClosedAndShowsWholeWhenOpen) {
    Windows windows;
    windows.cps.readers = {{1, "Lecteur de cartes à puce avec clavier de saisie sécurisé du poste d'accueil", true},
                           {2, "B", false}};
    std::vector<vitale::model::data::TAsnBeneficiaire> beneficiaires = BENEFICIAIRES;
    beneficiaires[0].ident->nomUsuel = "DE LA ROCHEFOUCAULD-MONTMORENCY-LAVAL DE SAINT-EXUPÉRY";
    const struct {
        const char* list;
        std::function<void()> ask;
        std::string end;
    } cases[] = {
        {"cardReaderList", [&] { windows.pinFrame.getPin(); }, " (présente)"},
        {"beneficiaireList", [&] { windows.popup.selectBeneficiaire(beneficiaires); }, " - 15/03/1985"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.list);
        // Cancelling makes the PIN row throw. Swallowing the exception here lets both rows end the
        // same way.
        user::Call call([&] {
            try {
                each.ask();
            } catch (const cps::CancelException&) {
            }
        });
        // The cast to a reference throws if the combo box is not an eliding list, so shownText()
        // is never called on the wrong type.
        auto& list = dynamic_cast<desktop::ElidingList&>(user::find<QComboBox>(user::window(), each.list));
        const QString whole = list.currentText();
        const QString shown = list.shownText();
        // Together these checks place the cut in the middle: the text is shorter, yet keeps its
        // first 8 characters and the ending that matters. The whole text stays available in the
        // tooltip.
        EXPECT_LT(shown.size(), whole.size());
        EXPECT_TRUE(shown.endsWith(QString::fromStdString(each.end))) << shown.toStdString();
        EXPECT_TRUE(shown.startsWith(whole.left(8))) << shown.toStdString();
        EXPECT_EQ(list.toolTip(), whole);

        list.showPopup();
        const QAbstractItemView& open = *list.view();
        EXPECT_EQ(open.textElideMode(), Qt::ElideNone);
        // Without elision a row wider than the view would be clipped, so the open list has to be
        // at least as wide as its widest row.
        EXPECT_GE(open.width(), open.sizeHintForColumn(0));
        list.hidePopup();
        user::cancel();
    }
}

TEST(PromptWindowThreads, AChoiceThatFollowsAPinTakesNoStrayPressButEscape) {
    Windows windows;
    const struct {
        const char* name;
        // Both questions run within one call, so the choice follows the PIN with no pause for the
        // test to step in.
        std::function<std::string()> askPinThenChoose;
        const char* chosen;
        const char* givenUp;
    } flows[] = {
        {"Activity",
         [&] {
             windows.pinFrame.getPin();
             return support::toString(windows.pinFrame.selectActivity(ACTIVITIES));
         },
         "0", "-1"},
        {"Beneficiaire",
         [&] {
             windows.popup.getPin({});
             return support::toString(windows.popup.selectBeneficiaire(BENEFICIAIRES));
         },
         "0", "null"},
    };
    // No widget may have the focus while one window gives way to the other, hence the null check
    // before its window and name are examined.
    const auto focusOn = [](const char* name) {
        const QWidget* focus = QApplication::focusWidget();
        return focus && focus->window()->isVisible() && focus->objectName() == name;
    };
    const struct {
        const char* name;
        std::function<void(QWidget& okButton)> press;
        bool givesUp;
    } strays[] = {
        {"Enter", [](QWidget& okButton) { QTest::keyClick(&okButton, Qt::Key_Return); }, false},
        // The second click of a double click on Valider, whose first answered the PIN.
        {"Click",
         [](QWidget& okButton) {
             QTest::mouseClick(&okButton, Qt::LeftButton);
             QTest::mouseDClick(&okButton, Qt::LeftButton);
         },
         false},
        {"Escape", [](QWidget& okButton) { QTest::keyClick(&okButton, Qt::Key_Escape); }, true},
    };
    for (const auto& flow : flows) {
        for (const auto& stray : strays) {
            SCOPED_TRACE(std::string(flow.name) + " " + stray.name);
            user::Call call(flow.askPinThenChoose);
            user::type("1234\r");
            // The choice takes the place of the PIN window at once: the next press, meant for the PIN, lands there.
            user::waitUntil([&] { return focusOn("okButton"); });
            stray.press(*QApplication::focusWidget());
            // Escape is honoured even in this first moment, unlike the other presses, so there is
            // nothing left to answer in this case.
            if (stray.givesUp) {
                EXPECT_EQ(call.result(), flow.givenUp);
                continue;
            }
            QTest::qWait(100);
            EXPECT_FALSE(call.hasReturned());
            // The second look catches a stray press that was merely held back and acted upon
            // later. After some 1100 milliseconds in all, a Return counts as meant and picks the
            // choice.
            QTest::qWait(1000);
            EXPECT_FALSE(call.hasReturned());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            EXPECT_EQ(call.result(), flow.chosen);
        }
    }
}

namespace {

const std::string KEYS_TOO_EARLY =
    "Les touches tapées trop tôt n'ont pas été prises : veuillez saisir à nouveau votre code pin.";
const std::string DIGITS_ONLY = "Le code pin ne contient que des chiffres.";

/// Keys typed one at a time into whatever has the focus, `every` milliseconds apart.
void typeSlowly(const std::string& keys, int every) {
    // The focus is looked up again for each key, so an entry follows the focus if it moves
    // halfway. The wait also runs the event loop, which lets the window react between keys.
    for (const char key : keys) {
        QTest::keyClicks(QApplication::focusWidget(), QString(QChar(key)));
        QTest::qWait(every);
    }
}

// Gives null unless the named widget has the focus in a visible window, so it can serve directly
// as a condition to wait for.
QWidget* focusIn(const char* name) {
    QWidget* focus = QApplication::focusWidget();
    return focus && focus->window()->isVisible() && focus->objectName() == name ? focus : nullptr;
}

} // namespace

TEST(PromptWindowThreads, BothPinFieldsTakeDigitsAloneFromTheMainRowTheKeypadOrAPasteAndNeverCutAnEntryShort) {
    Windows windows;
    windows.cps.pinRule = {};
    for (const char* name : {"CpsPin", "VitaleSidePin"}) {
        SCOPED_TRACE(name);
        user::Call call([&] { return question(name).ask(windows); });
        auto& field = dynamic_cast<QLineEdit&>(user::keyboard());
        // 1234 on the top row of a French keyboard without Shift, then a blank.
        user::type("9");
        // The 9 typed beforehand shows that a refused character empties the whole field, rather
        // than just failing to appear in it.
        for (const QString& typed : {QString("&"), QString("é"), QString("\""), QString("'"), QString(" ")}) {
            // The key code says nothing here, so the window has to judge the character by the text
            // of the event.
            QTest::sendKeyEvent(QTest::Click, &field, Qt::Key_unknown, typed, Qt::NoModifier);
            EXPECT_EQ(user::message(), DIGITS_ONLY);
            EXPECT_TRUE(field.text().isEmpty());
        }
        // Called for its pause, not for the widget: digits sent while a refused entry is still
        // under way would be dropped along with it.
        user::keyboard();
        QTest::keyClick(&field, Qt::Key_1, Qt::KeypadModifier);
        QTest::keyClick(&field, Qt::Key_2, Qt::KeypadModifier);
        // Two keypad digits and these 16 make 18; the pasted 9 and the typed 0 bring the entry to
        // 20.
        user::type("3456789012345678");
        QApplication::clipboard()->setText("12ab");
        QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
        // A refused paste, unlike a refused key, leaves the field as it was: the 18 digits typed
        // before it are still part of the result below.
        EXPECT_EQ(user::message(), "Le texte collé n'a pas été pris. " + DIGITS_ONLY);
        QApplication::clipboard()->setText("9");
        QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
        user::type("0\r");
        // The Vitale side takes 16 digits at most: the entry is refused whole, not cut to its first 16.
        if (std::string_view(name) == "VitaleSidePin") {
            EXPECT_EQ(user::message(), "Le code pin compte de 4 à 16 chiffres.");
            // The result is exactly these 16 digits, so the refused entry of 20 must have left the
            // field empty.
            user::type("1234567890123456\r");
            EXPECT_EQ(call.result(), "1234567890123456");
        } else {
            EXPECT_EQ(call.result(), "12345678901234567890");
        }
    }
}

TEST(PromptWindowThreads, BothPinWindowsTakeWholeEntriesAloneAndSayWhyTheyTookNone) {
    const struct {
        const char* name;
        /// Milliseconds after the window got the keyboard.
        int after;
        const char* keys;
        // Milliseconds between keys. At 600, an entry begun at 150 sends its Return about 3750
        // milliseconds after the focus came, so an early entry has to be refused for as long as
        // its keys keep coming, not for a fixed time after opening.
        int every;
        /// The press of the entry's first key went to another window; its release comes here.
        bool begunElsewhere;
        /// Where the window takes none of the entry, the message once the keyboard is quiet.
        std::string message;
    } cases[] = {
        {"TheEndOfAPhoneNumberAsTheWindowGetsTheKeyboard", 0, "56 78\r", 60, false, KEYS_TOO_EARLY},
        {"APinBegunTooSoonAKeyEvery600Milliseconds", 150, "123456\r", 600, false, KEYS_TOO_EARLY},
        {"APinBegunTooSoonAKeyEvery110Milliseconds", 150, "123456\r", 110, false, KEYS_TOO_EARLY},
        {"APinBegunInAnotherWindow", 500, "3456\r", 70, true, KEYS_TOO_EARLY},
        {"APinWithALetterInIt", 800, "12a34\r", 70, false, DIGITS_ONLY},
        {"APinTypedBySomeoneWhoCameToTheWindow", 800, "2468\r", 70, false, ""},
    };
    Windows windows;
    for (const char* name : {"CpsPin", "VitaleSidePin"}) {
        for (const auto& each : cases) {
            SCOPED_TRACE(std::string(name) + " " + each.name);
            user::Call call([&] { return question(name).ask(windows); });
            // Waits for the focus and nothing more, so that the delay of the case is counted from
            // the window's first moment with the keyboard.
            user::waitUntil([] { return focusIn("pinPasswordField"); });
            auto& field = user::find<QLineEdit>(user::window(), "pinPasswordField");
            QTest::qWait(each.after);
            // A release without its press is the one sign that the entry began in another window.
            // It must come before the other keys, or "3456" would pass for a whole PIN.
            if (each.begunElsewhere)
                QTest::sendKeyEvent(QTest::Release, &field, Qt::Key_2, "2", Qt::NoModifier);
            typeSlowly(each.keys, each.every);
            // An empty message marks the case whose entry is taken at once.
            if (each.message.empty()) {
                EXPECT_EQ(call.result(), "2468");
                continue;
            }
            // For "12a34" neither the digits before the letter nor those after it may remain, and
            // the Return must not submit them.
            EXPECT_TRUE(field.text().isEmpty());
            EXPECT_FALSE(call.hasReturned());

            // Once the keyboard is quiet, the user reads the message and types again.
            user::keyboard();
            EXPECT_EQ(user::message(), each.message);
            EXPECT_TRUE(field.text().isEmpty());
            user::type("2468\r");
            EXPECT_EQ(call.result(), "2468");
        }
    }
}

TEST(PromptWindowThreads, APinWindowThatEmptiesItsFieldWhileTheUserTypesTakesNoneOfThatEntry) {
    Windows windows;
    for (const char* name : {"CpsPin", "VitaleSidePin"}) {
        SCOPED_TRACE(name);
        user::Call older([&] { return question(name).ask(windows); });
        user::type("12");
        // A newer question takes the window, whose field begins afresh.
        user::Call newer([&] { return question(name).ask(windows); });
        // Waiting for the older question to end makes sure that the following keys reach the newer
        // one. Without the refusal, "34" would stand there as an entry although the user typed
        // "1234".
        EXPECT_EQ(older.result(), question(name).givenUp);
        typeSlowly("34\r", 70);
        EXPECT_FALSE(newer.hasReturned());
        user::keyboard();
        EXPECT_EQ(user::message(), KEYS_TOO_EARLY);
        user::type("2468\r");
        EXPECT_EQ(newer.result(), "2468");
    }
}

TEST(PromptWindowThreads, AWindowWithoutTheKeyboardSaysThatItWaitsAndTakesNoKeyInTheMomentTheUserComesBack) {
    Windows windows;
    // A separate top-level window that takes the activation away, as another program would.
    QWidget elsewhere;
    const struct {
        const char* question;
        const char* hint;
    } cases[] = {
        {"CpsPin", "Cliquez ici pour saisir votre code pin."},
        {"VitaleSidePin", "Cliquez ici pour saisir votre code pin."},
        {"CpsCard", "Cliquez ici pour répondre au clavier."},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.question);
        user::Call call([&] { return question(each.question).ask(windows); });
        QWidget& window = user::window();
        const auto& hint = user::find<QLabel>(window, "keyboardHint");
        // Activation arrives through events, so each check of the hint first waits for the
        // window's state to change.
        user::waitUntil([&] { return window.isActiveWindow(); });
        EXPECT_FALSE(hint.isVisible());

        elsewhere.show();
        elsewhere.activateWindow();
        user::waitUntil([&] { return !window.isActiveWindow(); });
        EXPECT_TRUE(hint.isVisible());
        EXPECT_EQ(hint.text().toStdString(), each.hint);

        elsewhere.hide();
        window.activateWindow();
        user::waitUntil([&] { return window.isActiveWindow(); });
        EXPECT_FALSE(hint.isVisible());
        // The card question has no PIN field, so there is no entry to refuse; for that row only
        // the hint is checked.
        if (std::string_view(each.question) != "CpsCard") {
            typeSlowly("2468\r", 70);
            EXPECT_FALSE(call.hasReturned());
            user::keyboard();
            EXPECT_EQ(user::message(), KEYS_TOO_EARLY);
        }
        user::cancel();
        EXPECT_EQ(call.result(), question(each.question).givenUp);
    }
}

TEST(PromptWindowThreads, AScreenReaderMeetsDialogsWhoseCaptionsNameTheirListsAndWhoseMessageDescribesTheFocus) {
    Windows windows;
    windows.cps.readers = TWO_READERS;
    const struct {
        const char* question;
        // The trailing space belongs to the expected name, and the comparison inside the call
        // below relies on the same text, so the two must change together.
        const char* name;
        const char* description;
        const char* list;
        const char* caption;
    } cases[] = {
        {"CpsPin", "CPS ", "Orvala CPS frame", "cardReaderList", "Lecteur"},
        {"Activity", "CPS ", "Orvala CPS frame", "structureList", "Structure"},
        {"Beneficiaire", "Vitale", "Orvala Vitale frame", "beneficiaireList", "Bénéficiaires"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.question);
        user::Call call([&] {
            // A message for the window to read out.
            if (std::string_view(each.name) == "CPS ")
                windows.pinFrame.showError(std::nullopt, "Carte changée.");
            return question(each.question).ask(windows);
        });
        QWidget& window = user::window();
        QAccessibleInterface& dialog = *QAccessible::queryAccessibleInterface(&window);
        EXPECT_EQ(dialog.role(), QAccessible::Dialog);
        EXPECT_EQ(dialog.text(QAccessible::Name), each.name);
        EXPECT_EQ(dialog.text(QAccessible::Description), each.description);

        auto& list = user::find<QComboBox>(window, each.list);
        const auto labels = QAccessible::queryAccessibleInterface(&list)->relations(QAccessible::Label);
        // Stops the test here if the list has no label, since the next line reads the first
        // element.
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels[0].first->text(QAccessible::Name), each.caption);

        const QString message = QString::fromStdString(user::message());
        EXPECT_FALSE(message.isEmpty());
        // The message must be described both on the widget that has the focus at first and on the
        // list once the user moves there.
        for (QWidget* focus : {&user::keyboard(), static_cast<QWidget*>(&list)}) {
            focus->setFocus();
            EXPECT_EQ(
                QAccessible::queryAccessibleInterface(QApplication::focusWidget())->text(QAccessible::Description),
                message)
                << focus->objectName().toStdString();
        }
        user::cancel();
    }
}

TEST(PromptWindowThreads, TheBeneficiaryListOpensWithThirtyRowsAtMost) {
    Windows windows;
    // Twice the limit, so a list that opened at full length would show 60 rows and fail.
    const std::vector<vitale::model::data::TAsnBeneficiaire> many(60, BENEFICIAIRES[0]);
    user::Call call([&] { return windows.popup.selectBeneficiaire(many); });
    auto& list = user::find<QComboBox>(user::window(), "beneficiaireList");
    list.showPopup();
    const QAbstractItemView& open = *list.view();
    // The height of the viewport means something only once the list is laid out and on screen.
    user::waitUntil([&] { return open.isVisible(); });
    // Whole rows that fit, rounded down: with rows of 20 pixels, a viewport of 599 gives 29. That
    // is why 29 is accepted beside 30, while anything lower would mean a list that opens too
    // short.
    const int rows = open.viewport()->height() / open.sizeHintForRow(0);
    EXPECT_LE(rows, 30);
    EXPECT_GE(rows, 29);
    list.hidePopup();
    user::cancel();
}
