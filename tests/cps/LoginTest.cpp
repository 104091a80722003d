/*
 * Drives the facade over a simulated card module: a test describes readers, cards and faults in
 * JSON, runs commands, then compares the failure text, the prompts shown to the scripted user and
 * the calls that the module logged. The suite names are aliases of one fixture and only group the
 * tests. A new description or an inserted card also starts a new call log, so counts run from the
 * latest one, while the facade keeps its session and its PIN across it. Hence the order used
 * throughout: log in, describe, act, count.
 */
#include "cps/CardFixture.h"

#include <future>
#include <thread>

using namespace cps;
using namespace test;

namespace {

using Readers = CardFixture;
using Login = CardFixture;
using ReLogin = CardFixture;
using KeptPin = CardFixture;
using FacadeThreads = CardFixture;

// Compared in full with the text of a failure or a prompt, so each must match the facade's own
// letter for letter.
const std::string NO_SESSION = "Aucune session CPx ouverte";
const std::string WRONG_PIN = "Erreur de saisie du code PIN";
const std::string NO_READER = "Erreur lors de la recheche de lecteur.";
const std::string NO_CARD = "Pas de carte disponible.";
const std::string CANCELLED = "Opération abandonnée";

// The login is gone when the signature starts. Without "times" the fault strikes once, so the
// signature tried again after a new login goes through.
constexpr const char* LOGIN_LAPSES = R"({"faults": [{"call": "C_SignInit", "logout": true}]})";

} // namespace

TEST_F(Readers, AreListedWithTheirTrimmedNameAndTheirCard) {
    // A reader with a "card" key holds a card, even one described by an empty object, which takes
    // the default values; without the key the reader is empty. The blanks around the first name
    // must go.
    simulator.describe(R"({"readers": [{"id": 3, "name": "  Lecteur A "}, {"id": 7, "name": "B", "card": {}}]})");
    EXPECT_EQ(support::toString(facade->getAvailableReaders()), "[3 - Lecteur A (absente), 7 - B (présente)]");
    EXPECT_TRUE(facade->isAvailable());

    // Takes the card out. A missing card is a plain "no" from isAvailable, and an empty reader
    // list is an empty answer: neither is a failure.
    simulator.insert("null");
    EXPECT_FALSE(facade->isAvailable());
    simulator.describe(R"({"readers": []})");
    EXPECT_TRUE(facade->getAvailableReaders().empty());
}

TEST_F(Readers, ListingSurvivesAStaleCountAndReportsAnyOtherFailure) {
    // The list is read in two calls, one for the count and one to fill it. The second finding the
    // buffer too small means that a reader came in between, so the facade must ask again rather
    // than fail.
    simulator.describe(R"({"faults": [{"call": "C_GetSlotList", "nth": 2, "answer": "CKR_BUFFER_TOO_SMALL"}]})");
    EXPECT_EQ(facade->getAvailableReaders().size(), 1U);

    simulator.describe(R"({"faults": [{"call": "C_GetSlotInfo", "answer": "CKR_DEVICE_ERROR"}]})");
    EXPECT_EQ(failureOf([&] { facade->isAvailable(); }), NO_READER);
}

// With no reader chosen, exactly one card must be present: none and two both give NO_READER. A
// chosen reader that is empty gives NO_CARD, and an id that no reader has, such as -1, gives
// NO_READER. In twoCards the readers are numbered 0 and 1, and the first card has another PIN, so
// a login that went to it would be refused.
TEST_F(Login, UsesTheSelectedReaderOrTheOnlyCard) {
    constexpr const char* oneCard = R"({"readers": [{"id": 3}, {"id": 7, "card": {}}]})";
    constexpr const char* twoCards = R"({"readers": [{"card": {"id": "01", "pin": "0000"}}, {"card": {}}]})";
    const struct {
        const char* description;
        std::optional<std::int64_t> selected;
        std::string failure;
    } cases[] = {
        {oneCard, std::nullopt, "no failure"},
        {oneCard, 3, NO_CARD},
        {oneCard, -1, NO_READER},
        {twoCards, 1, "no failure"},
        {twoCards, std::nullopt, NO_READER},
        {R"({"readers": [{}]})", std::nullopt, NO_READER},
    };
    for (const auto& each : cases) {
        simulator.describe(each.description);
        facade->selectReader(each.selected);
        EXPECT_EQ(loginFailure(), each.failure) << each.description;
        // A failure found before the PIN is presented must cost the card no try.
        EXPECT_EQ(simulator.calls("C_Login").size(), each.failure == "no failure" ? 1U : 0U);
    }
    // A login given as a command reports its failure to the caller and never prompts.
    EXPECT_EQ(user->shown, Texts{});
}

TEST_F(Login, OpensOneReadOnlySessionThatCloseEnds) {
    simulator.describe("{}");
    EXPECT_FALSE(facade->isLogged());
    // With nothing open, asking and closing must not even reach the module.
    facade->close();
    EXPECT_EQ(simulator.calls().size(), 0U);

    // Each login may open a session to check the PIN; twenty of them must still leave a single one
    // open.
    for (int i = 0; i < 20; ++i)
        logIn();
    EXPECT_TRUE(facade->isLogged());
    // 4 is CKF_SERIAL_SESSION alone; a read-write session would add CKF_RW_SESSION, and give 6.
    EXPECT_THAT(logged("C_OpenSession", "flags"), testing::Each("4"));
    EXPECT_EQ(openSessions(), 1);

    facade->close();
    // The second close finds nothing to end, hence one C_Logout in the log and not two.
    facade->close();
    EXPECT_FALSE(facade->isLogged());
    EXPECT_EQ(logged("C_Logout", "result"), Texts{"CKR_OK"});
    EXPECT_EQ(openSessions(), 0);
}

TEST_F(Login, FailedLogoutIsReportedAndStillEndsTheSession) {
    logIn();
    simulator.describe(R"({"faults": [{"call": "C_Logout", "answer": "CKR_DEVICE_ERROR"}]})");
    // The error reaches the caller only once the session is closed and forgotten, so a failed
    // logout cannot leave the facade logged in.
    EXPECT_EQ(failureOf([&] { facade->close(); }), "Errreur lors de la fermeture de session CPx");
    EXPECT_FALSE(facade->isLogged());
    EXPECT_EQ(openSessions(), 0);
}

TEST_F(Login, TellsAWrongPinFromALockedOneAndNeverPresentsAnEmptyOne) {
    EXPECT_EQ(loginFailure(""), "Veuillez saisir un code pin.");
    // The card starts with three tries. The third wrong PIN uses up the last one and is told as a
    // lock, not as a wrong PIN; after that even the right PIN is refused.
    EXPECT_EQ(loginFailure("0001"), WRONG_PIN);
    EXPECT_EQ(loginFailure("0002"), WRONG_PIN);
    EXPECT_EQ(loginFailure("0003"), "Carte vérrouillée.");
    EXPECT_EQ(loginFailure("1234"), "Carte vérrouillée.");
    // The locked card is not given the last one.
    EXPECT_EQ(logged("C_Login", "pinLength"), Texts(3, "4"));
    EXPECT_EQ(openSessions(), 0);
}

TEST_F(Login, APinThatTheCardCannotHoldIsRefusedAsAWrongOneWithoutAskingTheCard) {
    EXPECT_EQ(facade->getPinRule(0), support::PinRule(4, 16));
    // With bounds of 4 and 16, "123" is one digit short and "12345678901234567" one too long. The
    // others hold something else than digits, a trailing line feed included.
    for (const char* pin : {"&é\"'", "abcd", "12 34", "1234\n", "123", "12345678901234567", "12345678901234567890"})
        EXPECT_EQ(loginFailure(pin), WRONG_PIN) << pin;
    EXPECT_EQ(simulator.calls("C_Login").size(), 0U);

    // At the bounds, the card judges.
    EXPECT_EQ(loginFailure("1234567890123456"), WRONG_PIN);
    EXPECT_EQ(simulator.calls("C_Login").size(), 1U);
    logIn();
    // A malformed PIN given while logged in is refused in the same way and leaves the login alone:
    // the second C_Login counted below is that of logIn.
    EXPECT_EQ(loginFailure("12a4"), WRONG_PIN);
    EXPECT_TRUE(facade->isLogged());
    EXPECT_EQ(simulator.calls("C_Login").size(), 2U);
}

TEST_F(Login, NamesWhatWentWrongAndRecovers) {
    // "card" in a fault changes the card during the call: null takes it out, an object puts
    // another in. A login that the module answers with CKR_OK still fails if the card is no longer
    // the one it began with. A code without a name is told in hexadecimal: 2147483713 is
    // 0x80000041. A mechanism that cannot be described does not prevent the login.
    const std::pair<const char*, std::string> cases[] = {
        {R"({"call": "C_GetSlotList", "answer": "CKR_DEVICE_ERROR"})", "CKR_DEVICE_ERROR"},
        {R"({"call": "C_GetMechanismInfo", "answer": "CKR_DEVICE_ERROR"})", "no failure"},
        {R"({"call": "C_OpenSession", "card": null, "answer": "CKR_OK"})", NO_CARD},
        {R"({"call": "C_Login", "card": null})", NO_CARD},
        {R"({"call": "C_Login", "card": {"id": "02"}, "answer": "CKR_OK"})", NO_CARD},
        {R"({"call": "C_Login", "answer": "CKR_PIN_LEN_RANGE"})", WRONG_PIN},
        {R"({"call": "C_Login", "answer": "CKR_FUNCTION_CANCELED"})", CANCELLED},
        {R"({"call": "C_Login", "answer": 2147483713})", "0x80000041"},
        // Logged out, a card that still says so has not checked the PIN.
        {R"({"call": "C_Login", "answer": "CKR_USER_ALREADY_LOGGED_IN", "times": -1})", "CKR_USER_ALREADY_LOGGED_IN"},
    };
    for (const auto& [fault, failure] : cases) {
        simulator.describe(fmt::format(R"({{"faults": [{}]}})", fault));
        EXPECT_EQ(loginFailure(), failure) << fault;
        // The fault is lifted and the same facade used again: a session left over from the failed
        // login would still be counted after the close.
        simulator.describe("{}");
        logIn();
        EXPECT_TRUE(facade->isLogged()) << fault;
        facade->close();
        EXPECT_EQ(openSessions(), 0) << fault;
    }
}

TEST_F(Login, WrongPinOnAnotherCardLeavesTheSessionInUse) {
    simulator.describe(R"({"readers": [{"card": {}}, {"card": {"id": "02", "pin": "4321"}}]})");
    facade->selectReader(0);
    logIn();
    facade->selectReader(1);
    EXPECT_EQ(loginFailure(), WRONG_PIN);
    // Choosing a reader does not move the session: reader 1 is still selected, yet the read goes
    // on with the card of reader 0.
    EXPECT_EQ(facade->readInfo().idCard.idCarteLog, "2900000001");
}

TEST_F(Login, OnlyTheCardAcceptedLastStaysLoggedInAndAFailureElsewhereChangesNothingOfIt) {
    simulator.describe(R"({"readers": [{"card": {}}, {"card": {"id": "2900000002", "pin": "987654"}}]})");
    const auto loginOn = [&](std::int64_t reader, std::string_view pin) {
        facade->selectReader(reader);
        return loginFailure(pin);
    };
    // The cards logged in as of the latest call to the module. It needs at least one call in the
    // log.
    const auto loggedIn = [&] { return simulator.calls().back()["loggedIn"]; };
    // Eight logins follow, but five reach a card. The three wrong PINs for reader 1, while its
    // card is logged in, are decided by comparison with the PIN that it accepted; those for reader
    // 0 are presented, since that card is not the one logged in.
    EXPECT_EQ(loginOn(1, "987654"), "no failure");
    EXPECT_EQ(loginOn(1, "000000"), WRONG_PIN);
    EXPECT_EQ(loginOn(0, "0000"), WRONG_PIN);
    EXPECT_EQ(loginOn(1, "000000"), WRONG_PIN);
    EXPECT_EQ(loginOn(1, "555555"), WRONG_PIN);
    EXPECT_EQ(facade->readInfo().idCard.idCarteLog, "2900000002");
    EXPECT_EQ(loggedIn(), nlohmann::json({"2900000002"}));

    // Each card in turn: the one before is logged out, and must be given its PIN again.
    EXPECT_EQ(loginOn(0, "1234"), "no failure");
    EXPECT_EQ(loggedIn(), nlohmann::json({"2900000001"}));
    EXPECT_EQ(facade->readInfo().idCard.idCarteLog, "2900000001");
    EXPECT_EQ(loginOn(1, "987654"), "no failure");
    EXPECT_EQ(loggedIn(), nlohmann::json({"2900000002"}));
    EXPECT_EQ(loginOn(0, "4321"), WRONG_PIN);
    EXPECT_EQ(facade->readInfo().idCard.idCarteLog, "2900000002");
    EXPECT_EQ(logged("C_Login", "result"),
              (Texts{"CKR_OK", "CKR_PIN_INCORRECT", "CKR_OK", "CKR_OK", "CKR_PIN_INCORRECT"}));
    EXPECT_EQ(logged("C_Login", "card"), (Texts{"2900000002", "2900000001", "2900000001", "2900000002", "2900000001"}));

    facade->close();
    // One logout each time the other card takes over, which happens twice, and one for the close.
    EXPECT_EQ(logged("C_Logout", "result"), (Texts{"CKR_OK", "CKR_OK", "CKR_OK"}));
    EXPECT_EQ(loggedIn(), nlohmann::json::array());
    EXPECT_FALSE(facade->isLogged());
    EXPECT_EQ(openSessions(), 0);
}

// The module may give the new session the number of the lost one. Closing the lost one late, by
// that number, would end the new login, which the last line would show.
TEST_F(Login, SurvivesAModuleThatReusesTheHandleOfALostSession) {
    logIn();
    simulator.insert("null");
    EXPECT_FALSE(facade->isAvailable());
    simulator.insert("{}");
    logIn();
    EXPECT_TRUE(facade->isLogged());
}

TEST_F(Login, PinPadIsNeverSentAPin) {
    simulator.describe(R"({"readers": [{"pinPad": true, "card": {}}]})");
    useSilentProvider();
    EXPECT_EQ(readFailure(), "no failure");
    facade->close();
    // This is not the card's PIN, and the login succeeds all the same: the facade drops it and
    // leaves the entry to the reader. Both logins, this one and that of the read, are logged with
    // a length of 0.
    logIn("0000");
    EXPECT_EQ(logged("C_Login", "pinLength"), Texts(2, "0"));
}

TEST_F(Login, PinNeverReachesTheLogNorCardDataAboveTraceLevel) {
    simulator.insert(R"({"pin": "58203917"})");
    const LogCapture log;
    // The first PIN is wrong and the second right, so that both the refused and the accepted one
    // have a chance to leak.
    user->pins = {"64719283", "58203917"};
    facade->readInfo();
    const std::string signature = support::toBase64(facade->sign(data));

    for (const std::string& line : log.lines()) {
        // Halves of both PINs are searched for, so that a part of one is caught too. The signature
        // is taken out first, since its base64 text could hold four such digits by chance.
        EXPECT_THAT(support::replaceAll(line, signature, ""), testing::Not(ContainsPattern("5820|3917|6471|9283")));
        if (!line.starts_with("TRACE")) {
            EXPECT_THAT(line, testing::Not(testing::AnyOf(ContainsPattern("2900000001|MARTIN|ordonnance"),
                                                          testing::HasSubstr(signature))));
        }
    }
    // The login is logged, with null for a reader not chosen and a mask that does not tell the
    // PIN's length.
    EXPECT_THAT(log.lines(), testing::Contains("DEBUG login(null, ****)"));
}

TEST_F(ReLogin, AsksUntilTheRightPinEvenOnTheLastTry) {
    // The four empty entries cost no try. The two wrong ones use two of the three, and the last is
    // accepted on the third.
    user->pins = {"", "", "", "", "0001", "0002", "1234"};
    EXPECT_EQ(readFailure(), "no failure");

    const std::string empty = "[NO_PIN_ERROR] Veuillez saisir un code pin.";
    const std::string wrong = "[PIN_ERROR] Code pin incorrect.";
    // Each prompt carries the reason why the one before failed; the first has no such reason, and
    // so no kind either.
    EXPECT_EQ(user->shown, (Texts{NO_SESSION, empty, empty, empty, empty, wrong, wrong}));
    // Told beside each text, so that no provider has to read it.
    using enum Errors;
    const std::optional<Errors> none;
    EXPECT_EQ(user->kinds, (std::vector<std::optional<Errors>>{none, NO_PIN_ERROR, NO_PIN_ERROR, NO_PIN_ERROR,
                                                               NO_PIN_ERROR, PIN_ERROR, PIN_ERROR}));
    // One entry for each of the seven prompts, all for the facade in use.
    EXPECT_EQ(user->registered, std::vector(7, facade.get()));
}

TEST_F(ReLogin, ALockedCardIsToldOnceAndGivenNoFurtherPin) {
    const std::string locked = "[PIN_LOCKED_ERROR] Carte vérrouillée.";
    // With two tries left, the second wrong PIN locks the card and the third scripted one is never
    // asked for. With none left, the lock is seen before a PIN is presented, hence no login at
    // all.
    const struct {
        const char* description;
        Texts shown;
        std::size_t logins;
    } cases[] = {
        {R"({"readers": [{"card": {"triesLeft": 2}}]})", {NO_SESSION, "[PIN_ERROR] Code pin incorrect.", locked}, 2},
        {R"({"readers": [{"card": {"triesLeft": 0}}]})", {NO_SESSION, locked}, 0},
        // The card says so only when a PIN is presented.
        {R"({"faults": [{"call": "C_Login", "answer": "CKR_PIN_LOCKED", "times": -1}]})", {NO_SESSION, locked}, 1},
    };
    for (const auto& each : cases) {
        simulator.describe(each.description);
        // The scripted user is shared by the cases, so its record and its PINs are set again for
        // each.
        user->shown.clear();
        user->pins = {"0000", "0001", "1234"};
        EXPECT_EQ(failureOf([&] { facade->getSignatureCertificationChain(); }), "Carte vérrouillée.")
            << each.description;
        EXPECT_EQ(user->shown, each.shown) << each.description;
        EXPECT_EQ(simulator.calls("C_Login").size(), each.logins) << each.description;
    }
}

TEST_F(ReLogin, WaitsForAReaderAndACardAndUsesTheReaderChosenAtThePrompt) {
    simulator.describe(R"({"readers": []})");
    user->pins = {"", "", "1234"};
    // The text is recorded before this runs, so the size is the number of the current prompt. At
    // the first there is still no reader, at the second an empty one appears, and at the third the
    // card goes in and the PIN with it.
    user->atPrompt = [&] {
        facade->selectReader(0);
        if (user->shown.size() > 1)
            simulator.insert(user->shown.size() == 2 ? "null" : "{}");
    };
    EXPECT_EQ(readFailure(), "no failure");
    EXPECT_EQ(user->shown, (Texts{NO_SESSION, "[NO_READER] Veuillez brancher un lecteur de carte et insérer une carte.",
                                  "[NO_CARD] Veuillez insérer une carte."}));
}

TEST_F(ReLogin, AnnouncesACardSwappedInTheMiddleOfAReadAndAnswersWithTheNewOneOnly) {
    logIn();
    // By the eighth search call part of the first card has been read. What was read must be thrown
    // away, or the answer would mix two cards.
    simulator.describe(fmt::format(R"({{"faults": [{{"call": "C_FindObjects", "nth": 8, "card": {}}}]}})", OTHER_CARD));
    user->pins = {"4321", "4321"};
    const CpsCardInfo info = facade->readInfo();
    EXPECT_EQ(info.idCard.idCarteLog, "2900000002");
    EXPECT_EQ(info.namePs.nomPatronymique, "DURAND");
    // The user is told, and the login that the new card accepted is not taken for another change.
    EXPECT_EQ(user->shown, Texts{getMessage(Errors::CARD_CHANGED_ERROR)});
    // Two PINs were ready and one is left, so the change led to a single prompt.
    EXPECT_EQ(user->pins.size(), 1U);
    EXPECT_EQ(openSessions(), 1);
}

TEST_F(ReLogin, ACardChangeIsNoticedOnceAndTheNewCardsLoginKept) {
    logIn();
    EXPECT_TRUE(facade->isLogged());
    facade->close();
    simulator.insert(OTHER_CARD);
    logIn("4321");
    EXPECT_TRUE(facade->isLogged());
    EXPECT_EQ(facade->readInfo().namePs.nomPatronymique, "DURAND");

    // Swapped under a session that the module keeps: that one is given up, and its PIN with it.
    simulator.describe(R"({"readers": [{"keepsSessions": true, "card": {}}]})");
    // The module reports no loss of the session, so the facade has to see by itself that the card
    // is another one.
    EXPECT_FALSE(facade->isLogged());
    // The PIN kept for the former card is not compared with this one: the card now present is
    // asked, and refuses it.
    EXPECT_EQ(loginFailure("4321"), WRONG_PIN);
    logIn();
    EXPECT_TRUE(facade->isLogged());
    EXPECT_EQ(user->shown, Texts{});
}

TEST_F(ReLogin, SilentProviderGoesOnWithANewCardWhosePinWasJustGiven) {
    useSilentProvider();
    logIn();
    facade->readInfo();
    simulator.insert(OTHER_CARD);
    // A login given after the swap settles the change beforehand, so the read that follows needs
    // no prompt, which this provider could not answer.
    logIn("4321");
    EXPECT_EQ(facade->readInfo().namePs.nomPatronymique, "DURAND");
    EXPECT_EQ(simulator.calls("C_Login").size(), 1U);
}

TEST_F(ReLogin, SilentProviderEndsWithAPreciseFailureAndCostsNoTry) {
    useSilentProvider();
    // A login with no reader chosen answers NO_READER to an empty reader; choosing reader 0 lets
    // the second case be told as a missing card.
    facade->selectReader(0);
    const std::pair<const char*, std::string> cases[] = {
        {R"({"readers": []})", NO_READER},
        {R"({"readers": [{}]})", "No card available"},
        {"{}", "No pin provided"},
        {R"({"readers": [{"card": {"triesLeft": 0}}]})", "CPS card is pin locked"},
    };
    for (const auto& [description, failure] : cases) {
        simulator.describe(description);
        EXPECT_EQ(readFailure(), failure);
        EXPECT_EQ(simulator.calls("C_Login").size(), 0U);
    }
    // Nor does a PIN that comes with the command, once the card is locked.
    EXPECT_EQ(loginFailure(), "Carte vérrouillée.");
    EXPECT_EQ(readFailure(), "CPS card is pin locked");
    EXPECT_EQ(simulator.calls("C_Login").size(), 0U);
}

TEST_F(ReLogin, EndsWhenTheProviderFailsBeforeItCanAsk) {
    simulator.describe(R"({"faults": [{"call": "C_GetSlotList", "times": -1, "answer": "CKR_DEVICE_ERROR"}]})");
    // The slot list fails at every call, so this throws from inside the prompt. The failure must
    // come out of the read; taken for an empty answer, it would lead to prompt after prompt.
    user->atPrompt = [&] { facade->isAvailable(); };
    EXPECT_EQ(readFailure(), NO_READER);
}

TEST_F(KeptPin, RenewsALoginThatLapsesJustBeforeASignature) {
    logIn();
    simulator.describe(LOGIN_LAPSES);
    // The PIN that logIn gave is presented again, without a prompt, and the signature is then
    // retried.
    EXPECT_EQ(signFailure(), "no failure");
    EXPECT_EQ(logged("C_Login", "result"), Texts{"CKR_OK"});
}

TEST_F(KeptPin, DecidesTheLoginsOfACardStillLoggedInWithItWithoutPresentingThem) {
    logIn();
    simulator.describe("{}");
    // "12345" starts with the right PIN and is still wrong: the comparison is of the whole. A
    // refusal here leaves the card logged in and costs no try.
    const std::pair<const char*, std::string> cases[] = {
        {"0000", WRONG_PIN}, {"123", WRONG_PIN}, {"12345", WRONG_PIN}, {"1234", "no failure"}, {"4321", WRONG_PIN}};
    for (const auto& [pin, failure] : cases) {
        EXPECT_EQ(loginFailure(pin), failure) << pin;
        EXPECT_TRUE(facade->isLogged()) << pin;
    }
    EXPECT_EQ(simulator.calls("C_Login").size(), 0U);

    // Still the one that the card accepted, and is given again when the login lapses.
    simulator.describe(LOGIN_LAPSES);
    // Had one of the refused PINs taken the place of the kept one, the card would refuse this
    // renewal.
    EXPECT_EQ(signFailure(), "no failure");
    EXPECT_EQ(logged("C_Login", "result"), Texts{"CKR_OK"});
}

TEST_F(KeptPin, IsOnlyOneThatTheCardChecked) {
    // Logged in by another program, the card answers any PIN "already logged in", and the agent has none to compare:
    // the card checks it, once logged out.
    const OtherProgram elsewhere(CpsSimulator::modulePath(), 0, "1234");
    EXPECT_EQ(loginFailure("0000"), WRONG_PIN);
    EXPECT_FALSE(facade->isLogged());
    EXPECT_EQ(loginFailure("1234"), "no failure");
    // The first login is the other program's. "0000" is answered "already logged in", which proves
    // nothing, so the card is logged out and the same PIN presented again, and refused. "1234"
    // then needs one login only.
    EXPECT_EQ(logged("C_Login", "result"),
              (Texts{"CKR_OK", "CKR_USER_ALREADY_LOGGED_IN", "CKR_PIN_INCORRECT", "CKR_OK"}));
    EXPECT_EQ(logged("C_Logout", "result"), Texts{"CKR_OK"});

    simulator.describe(LOGIN_LAPSES);
    EXPECT_EQ(signFailure(), "no failure");
    EXPECT_EQ(logged("C_Login", "result"), Texts{"CKR_OK"});
}

TEST_F(KeptPin, IsDroppedOnceRefused) {
    constexpr const char* pinChanged =
        R"({"readers": [{"card": {"pin": "4321"}}], "faults": [{"call": "C_SignInit", "logout": true}]})";
    useSilentProvider();
    logIn();
    simulator.describe(pinChanged);
    // The card's PIN has changed, so the renewal with the kept one is refused. It is presented
    // once and not again, and the silent provider has no other to give.
    EXPECT_EQ(signFailure(), "No pin provided");
    EXPECT_EQ(logged("C_Login", "result"), Texts{"CKR_PIN_INCORRECT"});

    // Refused at a later login, once the card has lost the login, while the session that keeps it stays in use.
    simulator.describe("{}");
    logIn();
    // The session opened to check the PIN makes the card lose its login, so the PIN is presented
    // rather than compared, and refused. The earlier session is still used for the signature,
    // where the login lapses again: the refused PIN must be gone by then, hence a single C_Login.
    simulator.describe(R"({"faults": [{"call": "C_OpenSession", "logout": true},
                                      {"call": "C_Login", "answer": "CKR_PIN_INCORRECT"},
                                      {"call": "C_SignInit", "logout": true}]})");
    EXPECT_EQ(loginFailure(), WRONG_PIN);
    EXPECT_EQ(signFailure(), "No pin provided");
    EXPECT_EQ(logged("C_Login", "result"), Texts{"CKR_PIN_INCORRECT"});
}

TEST_F(KeptPin, IsNeverPresentedToAnotherCard) {
    logIn();
    simulator.describe(fmt::format(R"({{"readers": [{{"keepsSessions": true, "card": {{}}}}],
                                        "faults": [{{"call": "C_SignInit", "card": {}, "answer": "CKR_OK"}}]}})",
                                   OTHER_CARD));
    // A card that was never logged in gives the same answer as one whose login lapsed. Renewing on
    // that answer alone would spend one of the new card's tries, so the card is compared first and
    // the signature given up.
    EXPECT_EQ(signFailure(), CANCELLED);
    EXPECT_EQ(logged("C_SignInit", "result"), Texts{"CKR_USER_NOT_LOGGED_IN"});
    EXPECT_EQ(logged("C_Login", "result"), Texts{});
}

TEST_F(FacadeThreads, WindowIsServedDuringAPromptWhileOtherCallersWaitForItsEnd) {
    // Declared outside the prompt because the destructor of a future from std::async waits for its
    // task. Both tasks wait for the command, which waits for the prompt: destroyed inside it, they
    // would block for ever.
    std::future<bool> checking;
    std::future<void> closing;
    user->pins = {"1234"};
    user->atPrompt = [&] {
        checking = std::async(std::launch::async, [&] { return facade->isLogged(); });
        closing = std::async(std::launch::async, [&] { facade->close(); });
        // Joined before the prompt returns, so the test would hang if listing, choosing or
        // checking readers waited for the command in progress.
        std::thread([&] {
            for (int i = 0; i < 50; ++i) {
                facade->selectReader(facade->getAvailableReaders().at(0).id);
                EXPECT_TRUE(facade->isAvailable());
            }
        }).join();
    };
    EXPECT_EQ(readFailure(), "no failure");
    // Its value is not checked, since the close may run before or after it.
    checking.get();
    closing.get();
    EXPECT_FALSE(facade->isLogged());
}

TEST_F(FacadeThreads, CloseProceedsDuringTheActivityChoiceAndIsNoticed) {
    logIn();
    user->choose = [&] {
        // The join returns only if the facade can be closed while the choice is pending. The read
        // must then look at its session again, and fail rather than go on with a closed one.
        std::thread([&] { facade->close(); }).join();
        return 0;
    };
    EXPECT_EQ(failureOf([&] { facade->readInfo(true); }), NO_SESSION);
}
