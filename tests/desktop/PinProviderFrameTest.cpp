/*
 * Drives the PIN window as a user would, with keys, choices and buttons, while the question under
 * test is held open in a user::Call. One group of tests gives the frame a fake facade, whose
 * readers can be changed between two answers. The others read through a real facade on the card
 * simulator, and check which logins reached the card. There the log is the clock: each
 * "_putLock()" line tells that the window now waits for an answer, so a test waits for it before
 * it types. The last tests cover the frame with no facade registered, and its tray icon.
 */
#include "cps/providers/PinProviderFrame.h"
#include "common/TestSupport.h"
#include "cps/CpsFactory.h"
#include "cps/CpsSimulator.h"
#include "desktop/FakeFacades.h"
#include "desktop/User.h"

#include <QLineEdit>
#include <QTest>
#include <gmock/gmock.h>

using namespace test;
using testing::ElementsAre;

namespace {

constexpr const char* NO_PIN = "[NO_PIN_ERROR] Veuillez saisir un code pin.";
constexpr const char* NO_CARD = "[NO_CARD] Veuillez insérer une carte.";

class PinProviderFrameThreads : public testing::Test {
protected:
    // The frame gets its facade before any question, because it lists and selects readers through
    // it. A test may still change cps_.readers afterwards, even while a question is open.
    PinProviderFrameThreads() { frame_.registerCps(cps_); }

    // Asks for the PIN and returns at once with the open call, which the test keeps while it acts
    // as the user. The PIN is revealed into a plain string so that result() compares with a
    // literal.
    auto askPin() {
        return user::Call([this] { return std::string(frame_.getPin()->reveal()); });
    }

    // Declared before the frame that is registered with it, so it is built first and destroyed
    // last.
    FakeCpsFacade cps_;
    cps::PinProviderFrame frame_;
};

} // namespace

TEST_F(PinProviderFrameThreads, ShowsTheRowsThatTheReadersCallFor) {
    // The PIN row needs a card in some reader, and the reader row needs a second reader as well:
    // {1 without, 2 with} shows both rows and selects 2, while two empty readers show neither. The
    // fake and the frame are kept from case to case, so the order counts: both cases that expect
    // -1 come before any that selects a reader. The last case brings reader 8, which no earlier
    // case listed.
    const struct {
        std::vector<cps::model::CardReaderInfo> readers;
        const char* message;
        bool readerRow;
        bool pinRow;
        int selected;
    } cases[] = {
        {{}, "[NO_READER] Veuillez brancher un lecteur de carte et insérer une carte.", false, false, -1},
        {{{1, "A", false}, {2, "B", false}}, NO_CARD, false, false, -1},
        {{{7, "A", true}}, "", false, true, 7},
        {{{1, "A", false}, {2, "B", true}}, "", true, true, 2},
        {{{8, "A", true}}, "", false, true, 8},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(support::toString(each.readers));
        cps_.readers = each.readers;
        // Nobody answers this question. The call goes out of scope at the end of the pass, before
        // the next case asks.
        auto call = askPin();
        EXPECT_EQ(user::message(), each.message);
        EXPECT_EQ(user::sees("cardReaderList"), each.readerRow);
        EXPECT_EQ(user::sees("pinPasswordField"), each.pinRow);
        EXPECT_FALSE(user::sees("structureList"));
        EXPECT_EQ(cps_.selectedReader, each.selected);
    }
}

TEST_F(PinProviderFrameThreads, ListsTheReaderWithACardFirstAndFollowsTheChoice) {
    cps_.readers = {{1, "A", false}, {2, "B", false}, {3, "C", true}, {4, "D", true}};
    auto call = askPin();
    // Only the first reader with a card, 3, moves to the top. The rest keep the facade's order, so
    // 4 stays last although it holds a card too.
    EXPECT_THAT(user::items("cardReaderList"),
                ElementsAre("3 - C (présente)", "1 - A (absente)", "2 - B (absente)", "4 - D (présente)"));
    // The 3 is a position in the list shown, not a reader's number: it picks the fourth row, "4 -
    // D", hence reader 4.
    user::choose("cardReaderList", 3);
    EXPECT_EQ(cps_.selectedReader, 4);
}

TEST_F(PinProviderFrameThreads, TabGoesInTheOrderOfReadingWithTheReaderBeforeThePin) {
    cps_.readers = {{1, "A", true}, {2, "B", true}};
    auto call = askPin();
    const auto& list = user::find<QWidget>(user::window(), "cardReaderList");
    std::vector<std::string> ring{"cardReaderList"};
    // Qt's focus chain is a ring, so the walk ends when it comes back to the list. It also passes
    // through hidden widgets and those that Tab skips, which the condition leaves out.
    for (const QWidget* at = list.nextInFocusChain(); at != &list; at = at->nextInFocusChain()) {
        if (at->isVisible() && (at->focusPolicy() & Qt::TabFocus) != 0)
            ring.push_back(at->objectName().toStdString());
    }
    EXPECT_THAT(ring, ElementsAre("cardReaderList", "pinPasswordField", "cancelButton", "okButton"));

    // The question opens with the keyboard in the PIN field although the list comes before it in
    // Tab order, so a user with the right reader can type at once.
    EXPECT_EQ(user::keyboard().objectName(), "pinPasswordField");
    QTest::keyClick(&user::keyboard(), Qt::Key_Backtab);
    EXPECT_EQ(user::keyboard().objectName(), "cardReaderList");
    user::press(Qt::Key_Tab);
    EXPECT_EQ(user::keyboard().objectName(), "pinPasswordField");
}

TEST_F(PinProviderFrameThreads, KeepsTheFacadesReasonRefusesAnEmptyPinAndLogsNone) {
    const LogCapture log;
    // An error with no question after it does not wait for the user: result() comes back before
    // cancel() is pressed.
    user::Call([&] { frame_.showError(std::nullopt, "<html><b>Carte changée."); }).result();
    user::cancel();

    user::Call call([&] {
        frame_.showError(std::nullopt, "<html><b>Carte changée.");
        return frame_.getPin();
    });
    // The message is on display before getPin() is called, so seeing it does not prove that the
    // window takes answers yet. The log line does.
    user::waitUntil([&] { return support::contains(log.text(), "_putLock()"); });
    EXPECT_EQ(user::message(), "<html><b>Carte changée.");
    // An empty PIN is refused inside the window: the new message replaces the facade's reason and
    // the same call stays open for the digits that follow.
    user::validate();
    EXPECT_EQ(user::message(), NO_PIN);
    user::type("7391\r");
    EXPECT_EQ(call.result(), support::Secret("7391"));
    // The capture began before the PIN was typed, so it covers the whole question.
    EXPECT_FALSE(support::contains(log.text(), "7391"));
}

TEST_F(PinProviderFrameThreads, ValiderWithoutACardLooksAgainWithoutBlamingTheUser) {
    cps_.readers[0].cardPresent = false;
    auto call = askPin();
    // With no PIN field on display, validating only lists the readers again. The answer must be
    // about the card, not NO_PIN, since the user had nowhere to type.
    user::validate();
    EXPECT_EQ(user::message(), NO_CARD);

    // The card arrives while the same question is open. The next validation finds it, clears the
    // message and moves the keyboard to the PIN field, and only from then on does an empty entry
    // earn NO_PIN.
    cps_.readers[0].cardPresent = true;
    user::validate();
    EXPECT_EQ(user::message(), "");
    EXPECT_EQ(user::keyboard().objectName(), "pinPasswordField");
    user::type("\r");
    EXPECT_EQ(user::message(), NO_PIN);
    user::type("1234\r");
    EXPECT_EQ(call.result(), "1234");
}

TEST_F(PinProviderFrameThreads, APinOutsideTheCardsLengthsIsRefusedWithTheLengthsAndTheQuestionStays) {
    auto call = askPin();
    // One PIN below the shortest length, 4, and one of 20 digits, above the longest, 16. The field
    // must be emptied after each refusal: were "12" left in it, the next entry would be added to
    // it.
    for (const char* pin : {"12", "12345678901234567890"}) {
        SCOPED_TRACE(pin);
        user::type(std::string(pin) + "\r");
        EXPECT_EQ(user::message(), "Le code pin compte de 4 à 16 chiffres.");
        EXPECT_TRUE(user::find<QLineEdit>(user::window(), "pinPasswordField").text().isEmpty());
        EXPECT_FALSE(call.hasReturned());
    }
    // Exactly 16 digits, the upper bound itself, which is accepted.
    user::type("1234567890123456\r");
    EXPECT_EQ(call.result(), "1234567890123456");
}

TEST_F(PinProviderFrameThreads, AsksForTheActivityUnlessThereIsExactlyOne) {
    // Called directly, without user::Call: a single activity is answered with its index, 0, and no
    // window waits for anyone.
    EXPECT_EQ(frame_.selectActivity({ACTIVITIES[1]}), 0);
    // The row left by this error gives meaning to the check below that the activity question hides
    // the PIN field.
    frame_.showError(std::nullopt, "Leaves the PIN row shown");
    user::cancel();

    user::Call two([&] { return frame_.selectActivity(ACTIVITIES); });
    EXPECT_THAT(user::items("structureList"), ElementsAre("CABINET DU PARC - 401", "HÔPITAL NORD - 102"));
    EXPECT_FALSE(user::sees("pinPasswordField"));
    // The result is the position in the list that was passed in, here 1 for "HÔPITAL NORD - 102".
    user::choose("structureList", 1);
    user::validate();
    EXPECT_EQ(two.result(), 1);

    // An empty list does open a question, which has to be validated, and it also gives 0. A caller
    // can't take 0 as proof that an activity exists.
    user::Call none([&] { return frame_.selectActivity({}); });
    user::validate();
    EXPECT_EQ(none.result(), 0);
}

TEST_F(PinProviderFrameThreads, HidesTheInputsForALockedCardByTheKindOfFailureWhateverItsWords) {
    // Two readers with cards, so that both rows would be on display and the kind of failure alone
    // can hide them. With one reader the list would be hidden anyway.
    cps_.readers = {{1, "A", true}, {2, "B", true}};
    const std::string locked = cps::getMessage(cps::Errors::PIN_LOCKED_ERROR);
    // The kind decides and the text is only shown. "Carte bloquée" with PIN_LOCKED_ERROR hides the
    // inputs, while the usual locked message keeps them when it comes with no kind or with
    // PIN_ERROR.
    const struct {
        std::optional<cps::Errors> kind;
        std::string message;
        bool inputs;
    } cases[] = {
        {cps::Errors::PIN_LOCKED_ERROR, locked, false},
        {cps::Errors::PIN_LOCKED_ERROR, "Carte bloquée", false},
        {std::nullopt, locked, true},
        {cps::Errors::PIN_ERROR, locked, true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.message);
        user::Call([&] { frame_.showError(each.kind, each.message); }).result();
        EXPECT_EQ(user::message(), each.message);
        EXPECT_EQ(user::sees("pinPasswordField"), each.inputs);
        EXPECT_EQ(user::sees("cardReaderList"), each.inputs);
        user::cancel();
    }
}

TEST_F(PinProviderFrameThreads, AFailingReaderListingReachesTheCaller) {
    cps_.failing = true;
    // result() rethrows what getPin() threw inside the call. showError() lists the readers as
    // well, so it fails in the same way.
    EXPECT_THROW(askPin().result(), cps::CpsException);
    EXPECT_THROW(frame_.showError(std::nullopt, "?"), cps::CpsException);
}

TEST(PinProviderFrameWithCardThreads, LeadsFromAnEmptyReaderToTheActivityWithOneLoginForEachTypedPin) {
    CpsSimulator simulator;
    // "null" leaves the reader empty, and "{}" further down puts in the simulator's default card.
    simulator.insert("null");
    const auto facade = cps::CpsFactory::create(CpsSimulator::modulePath(), std::make_shared<cps::PinProviderFrame>());
    const LogCapture log;
    // The facade shows its reason first; the window takes an answer once the question has followed.
    const auto prompt = [&](int number) {
        // Counts whole log lines since the capture began, and waits for an exact number. Each
        // prompt must therefore be awaited before the answer that brings the next one. Here 1 is
        // the empty reader, 2 the PIN, 3 the PIN after the wrong one and 4 the activity.
        user::waitUntil([&] { return std::ranges::count(log.lines(), "DEBUG _putLock()") == number; });
        return user::message();
    };
    user::Call read([&] { return facade->readInfo(true); });

    EXPECT_EQ(prompt(1), NO_CARD);
    simulator.insert("{}");
    user::validate();
    EXPECT_EQ(prompt(2), "");
    user::type("0000\r");
    EXPECT_EQ(prompt(3), "[PIN_ERROR] Code pin incorrect.");
    user::type("1234\r");
    prompt(4);
    user::choose("structureList", 1);
    user::validate();

    EXPECT_EQ(read.result().selectedActivity, 1);
    // One login for "0000" and one for "1234". Validating in front of the empty reader sent
    // nothing.
    EXPECT_EQ(simulator.calls("C_Login").size(), 2U);
}

TEST(PinProviderFrameWithCardThreads, APinThatTheCardCannotTakeIsRefusedInTheWindowAndNeverSent) {
    CpsSimulator simulator;
    const auto facade = cps::CpsFactory::create(CpsSimulator::modulePath(), std::make_shared<cps::PinProviderFrame>());
    const LogCapture log;
    user::Call read([&] { return facade->readInfo(); });
    user::waitUntil([&] { return std::ranges::count(log.lines(), "DEBUG _putLock()") == 1; });

    // 2 and 17 digits, just outside what a card with lengths 4 to 16 takes.
    for (const char* typed : {"12\r", "12345678901234567\r"}) {
        user::type(typed);
        EXPECT_EQ(user::message(), "Le code pin compte de 4 à 16 chiffres.");
    }
    // No Enter here: characters that are not digits are refused as they are typed. They don't stay
    // in the field either, or "1234" after them would not be accepted.
    user::type("&\"'");
    EXPECT_EQ(user::message(), "Le code pin ne contient que des chiffres.");
    user::type("1234\r");
    EXPECT_EQ(read.result().namePs.nomPatronymique, "MARTIN");
    EXPECT_EQ(simulator.calls("C_Login").size(), 1U);
}

TEST(PinProviderFrameWithCardThreads, ALockedCardIsToldWithoutAPinFieldAndGivenNoFurtherPin) {
    // The number beside each description is how many logins may reach the card: none when it
    // already shows that no tries are left, one when only the answer to a login reveals the lock.
    const std::pair<const char*, std::size_t> cases[] = {
        {R"({"readers": [{"card": {"triesLeft": 0}}]})", 0},
        // The card says so only when a PIN is presented.
        {R"({"faults": [{"call": "C_Login", "answer": "CKR_PIN_LOCKED", "times": -1}]})", 1},
    };
    for (const auto& [description, logins] : cases) {
        SCOPED_TRACE(description);
        CpsSimulator simulator(description);
        const auto facade =
            cps::CpsFactory::create(CpsSimulator::modulePath(), std::make_shared<cps::PinProviderFrame>());
        const LogCapture log;
        // Both endings are turned into text, so result() does not throw and the failure's words
        // can be compared.
        user::Call read([&] {
            try {
                facade->readInfo(true);
                return std::string("no failure");
            } catch (const cps::CpsException& failure) {
                return std::string(failure.what());
            }
        });

        // The user types the PIN at every prompt, three times at most.
        for (std::ptrdiff_t prompt = 1;; ++prompt) {
            // Waits for whichever comes first, the end of the read or the next prompt. For the
            // first card the read ends with no prompt at all, and waiting for the prompt alone
            // would never succeed.
            user::waitUntil(
                [&] { return read.hasReturned() || std::ranges::count(log.lines(), "DEBUG _putLock()") == prompt; });
            // Nothing is typed once the read is over. The stop at a fourth prompt keeps a read
            // that goes on asking from looping for ever, and the assertion after the loop then
            // reports it.
            if (read.hasReturned() || prompt == 4)
                break;
            user::type("1234\r");
        }
        ASSERT_TRUE(read.hasReturned());
        EXPECT_EQ(read.result(), "Carte vérrouillée.");
        // The window stays open after the read has failed. Its text carries the error's code in
        // front, which the exception's own text does not.
        EXPECT_EQ(user::message(), "[PIN_LOCKED_ERROR] Carte vérrouillée.");
        EXPECT_FALSE(user::sees("pinPasswordField"));
        EXPECT_FALSE(user::sees("cardReaderList"));
        // The digits have no field to go to and Enter closes the window, so the count of logins
        // must not move.
        user::type("1234\r");
        EXPECT_TRUE(user::visibleWindows().empty());
        EXPECT_EQ(simulator.calls("C_Login").size(), logins);
    }
}

namespace {

/// Two readers with a card each, of different holders and PINs, read through the real window.
class PinProviderFrameTwoCards : public testing::Test {
protected:
    // The id that the simulator logs for a card described as {}, whose holder is MARTIN and whose
    // PIN is 1234. SECOND is the id written in the description of the other card.
    static constexpr const char* FIRST = "2900000001";
    static constexpr const char* SECOND = "2900000002";

    PinProviderFrameTwoCards()
        : simulator_(R"({"readers": [{"card": {}},
                                     {"name": "Lecteur B", "card": {"id": "2900000002", "name": "DURAND",
                                                                    "pin": "4321"}}]})"),
          facade_(cps::CpsFactory::create(CpsSimulator::modulePath(), std::make_shared<cps::PinProviderFrame>())) {}

    /// The facade shows its reason first; the window takes an answer once the question has followed.
    std::string prompt(int number) const {
        // The number runs over the whole test, not over one read, because log_ lives as long as
        // the fixture: a second read goes on from where the first one stopped.
        user::waitUntil([&] { return std::ranges::count(log_.lines(), "DEBUG _putLock()") == number; });
        return user::message();
    }

    // The card of each login, in order, since the last describe(), which starts the record afresh.
    // That is why a test can expect an empty list after logins made earlier.
    std::vector<std::string> loginCards() const {
        std::vector<std::string> cards;
        for (const nlohmann::json& call : simulator_.calls("C_Login"))
            cards.push_back(call.value("card", ""));
        return cards;
    }

    // Gives the holder's name or the failure's text, so that one string tells how the read ended
    // and a failure does not escape through result().
    std::string readFailure() {
        try {
            return facade_->readInfo().namePs.nomPatronymique.value_or("?");
        } catch (const std::exception& failure) {
            return failure.what();
        }
    }

    // The order of these members matters: the simulator must be in place before the facade is
    // created on its module, and it is destroyed after it. The log starts last, before any test
    // asks a question.
    CpsSimulator simulator_;
    std::shared_ptr<cps::CpsFacade> facade_;
    const LogCapture log_;
};

} // namespace

TEST_F(PinProviderFrameTwoCards, OpensOnTheReaderOfTheCardInUseElseOnTheOneTheBackendNamed) {
    // A refused PIN is part of some cases, so the refusal is dropped here. Any exception of
    // another type still fails the test.
    const auto login = [](cps::CpsFacade& facade, std::int64_t reader, const char* pin) {
        facade.selectReader(reader);
        try {
            facade.setPin(support::Secret(pin));
        } catch (const cps::CpsException&) {
        }
    };
    const struct {
        const char* before;
        std::function<void(cps::CpsFacade&)> commands;
        const char* first;
        const char* pin;
        const char* holder;
        std::vector<std::string> cards;
    } cases[] = {
        {"DURAND's login accepted, then a close",
         [&](cps::CpsFacade& facade) {
             login(facade, 1, "4321");
             facade.close();
         },
         "1 - Lecteur B (présente)",
         "4321",
         "DURAND",
         {SECOND, SECOND}},
        {"MARTIN's login accepted, then a PIN refused on the other reader, then a close",
         [&](cps::CpsFacade& facade) {
             // The refused login on reader 1 does not replace the card in use, so after the close
             // the window opens on reader 0, although reader 1 was selected last. In the third
             // case no card is in use, and the last selected reader, 1, comes first.
             login(facade, 0, "1234");
             login(facade, 1, "0000");
             facade.close();
         },
         "0 - Lecteur CPS 1 (présente)",
         "1234",
         "MARTIN",
         {FIRST, SECOND, FIRST}},
        {"a PIN refused on the second reader, and no card in use",
         [&](cps::CpsFacade& facade) { login(facade, 1, "0000"); },
         "1 - Lecteur B (présente)",
         "4321",
         "DURAND",
         {SECOND, SECOND}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.before);
        // Each case gets a new description and a facade of its own, so no card in use, chosen
        // reader or recorded login comes over from the case before.
        simulator_.describe(R"({"readers": [{"card": {}},
                                            {"name": "Lecteur B", "card": {"id": "2900000002", "name": "DURAND",
                                                                           "pin": "4321"}}]})");
        const auto facade =
            cps::CpsFactory::create(CpsSimulator::modulePath(), std::make_shared<cps::PinProviderFrame>());
        each.commands(*facade);

        // The log does carry over between the cases, so the prompts already counted are taken
        // first and the read's own prompt is the next one.
        const auto prompts = std::ranges::count(log_.lines(), "DEBUG _putLock()");
        user::Call read([&] { return facade->readInfo().namePs.nomPatronymique.value_or("?"); });
        prompt(static_cast<int>(prompts) + 1);
        EXPECT_EQ(user::items("cardReaderList").at(0), each.first);
        EXPECT_TRUE(user::sees("pinPasswordField"));
        user::type(std::string(each.pin) + "\r");
        EXPECT_EQ(read.result(), each.holder);
        // The logins made by the commands count too: the second case expects FIRST for 1234,
        // SECOND for the refused 0000, then FIRST for the PIN typed in the window.
        EXPECT_EQ(loginCards(), each.cards);
    }
}

TEST_F(PinProviderFrameTwoCards, SaysThatTheCardInUseLeftAndAsksForItOnItsReader) {
    facade_->selectReader(0);
    facade_->setPin(support::Secret("1234"));
    // Empties reader 0 while its card is in use. Reader 1 holds a card, yet the window must stay
    // on reader 0 and show no PIN field, so that no PIN is asked for the wrong card.
    simulator_.describe(R"({"readers": [{}, {"name": "Lecteur B", "card": {"id": "2900000002", "pin": "4321"}}]})");
    user::Call read([&] { return readFailure(); });
    EXPECT_EQ(prompt(1), "[CARD_REMOVED_ERROR] La carte CPS en cours d'utilisation a été retirée de son lecteur.");
    EXPECT_THAT(user::items("cardReaderList"), ElementsAre("0 - Lecteur CPS 1 (absente)", "1 - Lecteur B (présente)"));
    EXPECT_FALSE(user::sees("pinPasswordField"));
    // Valider looks again, and it is still said which card is missing.
    user::validate();
    EXPECT_EQ(prompt(2), "[CARD_REMOVED_ERROR] La carte CPS en cours d'utilisation a été retirée de son lecteur.");

    // The same card is back in reader 0, which settles the error: the message is cleared and the
    // PIN is asked for.
    simulator_.describe(R"({"readers": [{"card": {}}, {"name": "Lecteur B", "card": {"id": "2900000002"}}]})");
    user::validate();
    EXPECT_EQ(prompt(3), "");
    EXPECT_TRUE(user::sees("pinPasswordField"));
    user::type("1234\r");
    EXPECT_EQ(read.result(), "MARTIN");
    EXPECT_THAT(loginCards(), ElementsAre(FIRST));

    // Another card in its place: the window says so before any PIN is typed for it.
    simulator_.describe(R"({"readers": [{"card": {"id": "2900000003", "name": "PETIT"}},
                                        {"name": "Lecteur B", "card": {"id": "2900000002"}}]})");
    user::Call again([&] { return readFailure(); });
    EXPECT_EQ(prompt(4),
              "[CARD_CHANGED_ERROR] Une autre carte a pris la place de la carte CPS en cours d'utilisation.");
    EXPECT_EQ(user::items("cardReaderList").at(0), "0 - Lecteur CPS 1 (présente)");
    user::cancel();
    EXPECT_EQ(again.result(), "Opération abandonnée");
    // Cancelling sends no PIN, and the login of the read before was recorded under the previous
    // description.
    EXPECT_THAT(loginCards(), ElementsAre());
}

TEST_F(PinProviderFrameTwoCards, AWrongPinKeepsTheChosenReaderAndItsCard) {
    user::Call read([&] { return facade_->readInfo(); });
    prompt(1);
    EXPECT_THAT(user::items("cardReaderList"), ElementsAre("0 - Lecteur CPS 1 (présente)", "1 - Lecteur B (présente)"));
    user::choose("cardReaderList", 1);
    // 1234 is the PIN of the first card and wrong for the second, so the refusal itself shows that
    // it went to the chosen reader.
    user::type("1234\r");

    EXPECT_EQ(prompt(2), "[PIN_ERROR] Code pin incorrect.");
    // The chosen reader now heads the list, in place of the first one with a card, so the retry
    // needs no new choice.
    EXPECT_THAT(user::items("cardReaderList"), ElementsAre("1 - Lecteur B (présente)", "0 - Lecteur CPS 1 (présente)"));
    user::type("4321\r");

    EXPECT_EQ(read.result().namePs.nomPatronymique, "DURAND");
    EXPECT_THAT(loginCards(), ElementsAre(SECOND, SECOND));
}

TEST_F(PinProviderFrameTwoCards, AnEmptyReaderChosenAsksForItsCardWithoutAPinFieldUntilAnotherIsChosen) {
    simulator_.describe(R"({"readers": [{"card": {}}, {"name": "Lecteur B"}]})");
    user::Call read([&] { return facade_->readInfo(); });
    prompt(1);
    // A choice acts within the open question: the message and the PIN field change at once, with
    // no new prompt to wait for.
    user::choose("cardReaderList", 1);
    EXPECT_EQ(user::message(), NO_CARD);
    EXPECT_FALSE(user::sees("pinPasswordField"));

    user::choose("cardReaderList", 0);
    EXPECT_EQ(user::message(), "");
    EXPECT_TRUE(user::sees("pinPasswordField"));
    // The PIN field had been hidden and the list was used last, so the field is clicked to bring
    // the keyboard to it.
    QTest::mouseClick(&user::find<QLineEdit>(user::window(), "pinPasswordField"), Qt::LeftButton);
    user::type("1234\r");

    EXPECT_EQ(read.result().namePs.nomPatronymique, "MARTIN");
    EXPECT_THAT(loginCards(), ElementsAre(FIRST));
}

TEST_F(PinProviderFrameTwoCards, TheChosenReaderEmptiedAfterAWrongPinWaitsForItsCardAndNeverMovesToTheOther) {
    constexpr const char* WITHOUT_B = R"({"readers": [{"card": {}}, {"name": "Lecteur B"}]})";
    user::Call read([&] { return facade_->readInfo(); });
    prompt(1);
    user::choose("cardReaderList", 1);
    user::type("0000\r");
    EXPECT_EQ(prompt(2), "[PIN_ERROR] Code pin incorrect.");

    // Pulled while the window asks: the PIN typed for it goes nowhere, and the window asks for the card.
    simulator_.describe(WITHOUT_B);
    user::type("4321\r");
    prompt(3);
    // The record restarted with the description just above, so an empty list means that 4321
    // reached neither the emptied reader nor the other one.
    EXPECT_THAT(loginCards(), ElementsAre());
    // The same checks for two prompts in a row: validating with the reader still empty must change
    // nothing. After the fourth there is no validation, since the card has to be put back first.
    for (int number = 3; number <= 4; ++number) {
        EXPECT_EQ(prompt(number), NO_CARD);
        EXPECT_THAT(user::items("cardReaderList"),
                    ElementsAre("1 - Lecteur B (absente)", "0 - Lecteur CPS 1 (présente)"));
        EXPECT_TRUE(user::sees("cardReaderList"));
        EXPECT_FALSE(user::sees("pinPasswordField"));
        // Valider looks again.
        if (number == 3)
            user::validate();
    }

    // Back in its reader, the card is asked for its PIN again.
    simulator_.describe(R"({"readers": [{"card": {}},
                                        {"name": "Lecteur B", "card": {"id": "2900000002", "name": "DURAND",
                                                                       "pin": "4321"}}]})");
    user::validate();
    EXPECT_EQ(prompt(5), "");
    EXPECT_THAT(user::items("cardReaderList"), ElementsAre("1 - Lecteur B (présente)", "0 - Lecteur CPS 1 (présente)"));
    EXPECT_TRUE(user::sees("pinPasswordField"));
    user::type("4321\r");
    EXPECT_EQ(read.result().namePs.nomPatronymique, "DURAND");
    // One login since the card came back, on the chosen reader, even though the other one held a
    // card all along.
    EXPECT_THAT(loginCards(), ElementsAre(SECOND));
}

TEST(PinProviderFrame, ShowsAnErrorBeforeThereIsAFacade) {
    // No registerCps() here: an error can be raised before there is a facade, and then there are
    // no readers to list.
    cps::PinProviderFrame frame;
    // Neither a kind nor a message gives nothing to show, so no window opens.
    frame.showError(std::nullopt, std::nullopt);
    EXPECT_TRUE(user::visibleWindows().empty());

    frame.showError(std::nullopt, "Erreur lors du chargement du module x.");
    EXPECT_EQ(user::message(), "Erreur lors du chargement du module x.");
    user::validate();
    EXPECT_TRUE(user::visibleWindows().empty());
}

TEST(PinProviderFrame, QuitterRemovesItsOwnIconThenEndsTheProcess) {
    // Optional, so that a callback that never ran, leaving it without a value, cannot pass for
    // zero icons.
    std::optional<std::size_t> iconsAtExit;
    const cps::PinProviderFrame withoutIcon;
    // The callback notes how many icons are still shown when it is called. Zero proves that the
    // frame removed its icon before ending the process, not after. The frame built without
    // arguments adds none, hence the single icon expected below.
    const cps::PinProviderFrame frame(true, [&] { iconsAtExit = desktop::TrayIcon::shown().size(); });
    ASSERT_EQ(desktop::TrayIcon::shown().size(), 1U);
    const QList<QAction*> items = desktop::TrayIcon::shown()[0]->contextMenu()->actions();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->text(), "Quitter");

    items[0]->trigger();
    EXPECT_EQ(iconsAtExit, 0U);
}
