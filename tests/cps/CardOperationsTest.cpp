/*
 * Runs card reading, certificate lookup and signing through the facade against the simulated card.
 * A test describes a card, runs an operation, then compares the result, the messages shown to the
 * user and the PKCS#11 calls in the simulator's log. Inserting or describing a card also empties
 * that log, so call counts start from the latest description. The fixture's login comes first, and
 * tests that switch to the silent provider log in again.
 */
#include "cps/CardFixture.h"

using namespace cps;
using namespace test;

namespace {

/// Logged in from the start.
struct CardOperations : CardFixture {
    CardOperations() { logIn(); }

    std::string certificateFailure() {
        return failureOf([&] { facade->getSignatureCertificate(); });
    }
};

} // namespace

TEST_F(CardOperations, ActivitiesEndAtTheFirstAbsentOneOrAtSixteen) {
    // Reading stops at the first activity that is absent, null or empty, and later ones are not
    // counted: with four activities and the third absent, the result is 2, not 3.
    const std::pair<const char*, std::size_t> cases[] = {
        {R"({"activities": 17})", 16},
        {R"({"activities": 4, "objects": {"CPS_ACTIVITY_03_PS": false}})", 2},
        {R"({"activities": 4, "objects": {"CPS_ACTIVITY_02_PS": null}})", 1},
        {R"({"activities": 4, "objects": {"CPS_ACTIVITY_01_PS": ""}})", 0},
    };
    for (const auto& [card, count] : cases) {
        simulator.insert(card);
        EXPECT_EQ(facade->readInfo().activitiesPs.size(), count) << card;
    }
}

TEST_F(CardOperations, UserChoosesTheActivityOnlyWhenAskedAndAmongSeveral) {
    // The choice is a zero-based index, and -1 means none. A lone activity is taken as index 0
    // even though the scripted choice is 7, which shows that the user's answer was not used.
    const struct {
        int activities;
        bool ask;
        int choice;
        int selected;
    } cases[] = {{2, true, 1, 1}, {2, true, -1, -1}, {2, false, 1, -1}, {1, true, 7, 0}, {0, true, 7, -1}};
    for (const auto& each : cases) {
        simulator.insert(fmt::format(R"({{"activities": {}}})", each.activities));
        user->choose = [&] { return each.choice; };
        EXPECT_EQ(facade->readInfo(each.ask).selectedActivity, each.selected);
    }

    simulator.insert("{}");
    useSilentProvider();
    logIn();
    EXPECT_EQ(facade->readInfo(true).selectedActivity, -1);
}

TEST_F(CardOperations, CardPulledDuringTheActivityChoiceFailsTheRead) {
    // The card goes away while readInfo waits for the answer. The index returned is valid, so the
    // failure can come only from the lost card.
    user->choose = [&] {
        simulator.insert("null");
        return 1;
    };
    EXPECT_EQ(failureOf([&] { facade->readInfo(true); }), "Aucune session CPx ouverte");
}

TEST_F(CardOperations, DamagedCardDataFailsWithoutAskingForThePin) {
    const std::pair<const char*, const char*> cases[] = {
        {R"("CPS_ID_CARD": false)", "Objet CPS_ID_CARD non trouvé sur la carte CPx"},
        {R"("CPS_SIT_FACT": null)", "Objet CPS_SIT_FACT sans valeur sur la carte CPx"},
        {R"("CPS_NAME_PS": "61 05 80 03 41")", "Donnée CPx illisible : champ 3 de CPS_NAME_PS absent"},
        {R"("CPS_ACTIVITY_02_PS": "61 07 A1 05 80 01 01 04 00")", "Donnée CPx illisible : champ composé 1 mal formé"},
    };
    for (const auto& [object, failure] : cases) {
        simulator.insert(fmt::format(R"({{"objects": {{{}}}}})", object));
        EXPECT_EQ(readFailure(), failure);
    }
    // A decoding failure is not a lost session: nothing is shown, no new login is requested, and
    // the session stays open for the next card.
    EXPECT_EQ(user->shown, Texts{});
    EXPECT_TRUE(facade->isLogged());
}

TEST_F(CardOperations, FindObjectGivesTheRawValueAndNeverAsksForThePin) {
    simulator.insert(R"({"objects": {"CPS_DATA": "01 FF", "CPS_DIR": null}})");
    EXPECT_EQ(facade->findObject("CPS_DATA"), fromHex("01 FF"));
    // An object without a value gives an empty optional here, whereas a closed session throws.
    EXPECT_EQ(facade->findObject("CPS_DIR"), std::nullopt);
    facade->close();
    EXPECT_EQ(failureOf([&] { facade->findObject("CPS_DATA"); }), "Aucune session CPx ouverte");
    EXPECT_EQ(user->shown, Texts{});
}

TEST_F(CardOperations, CertificateIsTheLastReadableOneOfItsRole) {
    const X509Certificate first = facade->getAuthenticationCertificate();
    const X509Certificate second = facade->getSignatureCertificate();
    // The keys are crossed on purpose, so that the comparison tells which entry won. "old SIG"
    // holds the authentication key and must win for signature; "sig and AUTH" holds the signature
    // key and must count as authentication despite the "sig" in its label.
    simulator.insert(R"({"certificates": [
        {"label": "Signature", "key": "CPS_PRIV_SIG"}, {"label": "old SIG", "key": "CPS_PRIV_AUT"},
        {"label": "sig and AUTH", "key": "CPS_PRIV_SIG"}, {"label": "Racine", "key": "CPS_PRIV_SIG"},
        {"label": "Signature", "value": "30 03 01"}, {"label": "Authentication"}]})");

    const LogCapture log(support::LogLevel::Warn);
    EXPECT_TRUE(facade->getSignatureCertificate() == first);
    EXPECT_TRUE(facade->getAuthenticationCertificate() == second);
    EXPECT_EQ(log.lines().size(), 2U);

    // Describing the card again empties the log, so the zero below proves that a lookup without a
    // role never reaches the card.
    simulator.describe("{}");
    EXPECT_FALSE(facade->getCertificate(std::nullopt));
    EXPECT_EQ(simulator.calls().size(), 0U);
}

TEST_F(CardOperations, MissingCertificateIsReportedAsSuchWhenNobodyCanBeAskedAndKeepsTheSession) {
    useSilentProvider();
    logIn();
    // No label matches the signature role here, while the next card has a matching label with an
    // unreadable value. The two cases give different messages, and neither closes the session.
    simulator.insert(R"({"certificates": [{"label": "Authentification", "value": "00"}]})");
    EXPECT_EQ(certificateFailure(), "Certificat non trouvés sur la carte CPx");
    simulator.insert(R"({"certificates": [{"label": "Signature", "value": "00"}]})");
    EXPECT_EQ(certificateFailure(), "Erreur lors de la récupération des certificats.");
    EXPECT_TRUE(facade->isLogged());
    EXPECT_EQ(openSessions(), 1);
}

TEST_F(CardOperations, KeyWithTheExactLabelWinsOverThoseThatOnlyContainIt) {
    const struct {
        const char* keys;
        IgcZuzerAlias role;
        const char* used;
    } cases[] = {
        {R"(["CPS_PRIV_AUT", "CPS_PRIV_SIG", "CPS_PRIV_TECH_AUT"])", AUTHENTIFICATION, "CPS_PRIV_AUT"},
        {R"(["CPS_PRIV_TECH_AUT", "CPS_PRIV_AUT"])", AUTHENTIFICATION, "CPS_PRIV_AUT"},
        {R"(["old signature", "new signature", "Authentification"])", SIGNATURE, "new signature"},
    };
    for (const auto& each : cases) {
        simulator.insert(fmt::format(R"({{"keys": {}}})", each.keys));
        facade->sign(each.role, data);
        EXPECT_EQ(logged("C_SignInit", "key"), Texts{each.used});
    }

    simulator.insert(R"({"keys": ["CPS_PRIV_AUT"]})");
    // The missing key is found out before any signing starts, so C_SignInit must not appear in the
    // log.
    EXPECT_EQ(signFailure(), "Clé privée non trouvée sur la carte CPx pour l'alias SIGNATURE");
    EXPECT_EQ(simulator.calls("C_SignInit").size(), 0U);
}

TEST_F(CardOperations, KeysHiddenByALapsedLoginLeadToANewLogin) {
    // The fault logs the card out just as the key search begins. The operation must then show its
    // own failure, take the PIN again and complete, rather than report a missing key.
    simulator.describe(R"({"faults": [{"call": "C_FindObjectsInit", "logout": true}]})");
    user->pins = {"1234"};
    EXPECT_EQ(signFailure(), "no failure");
    EXPECT_EQ(user->shown, Texts{"Erreur lors de la signature avec l'alias SIGNATURE"});
}

TEST_F(CardOperations, LongDataGoesToTheCardInPieces) {
    // Below 2048 bytes the signature role uses a single C_Sign; from 2048 on it sends pieces of at
    // most 2048, so 3000 becomes 2048 and 952. The authentication role sends 49 bytes for the same
    // 3000, so its content does not go to the card as it is.
    const struct {
        IgcZuzerAlias role;
        std::size_t size;
        Texts whole;
        Texts pieces;
    } cases[] = {
        {SIGNATURE, 0, {"0"}, {}},
        {SIGNATURE, 2047, {"2047"}, {}},
        {SIGNATURE, 2048, {}, {"2048"}},
        {SIGNATURE, 3000, {}, {"2048", "952"}},
        {AUTHENTIFICATION, 3000, {"49"}, {}},
    };
    for (const auto& each : cases) {
        support::Bytes content(each.size);
        // The pattern repeats after 251 bytes, which does not divide 2048: the second piece starts
        // at value 40, not 0. A piece lost or sent from the wrong offset would therefore break the
        // verification.
        std::generate(content.begin(), content.end(), [n = 0]() mutable { return n++ % 251; });
        simulator.describe("{}");
        const support::Bytes signature = facade->sign(each.role, content);
        EXPECT_EQ(logged("C_Sign", "length"), each.whole);
        EXPECT_EQ(logged("C_SignUpdate", "length"), each.pieces);
        EXPECT_TRUE(verifies(*facade->getCertificate(each.role), each.role, content, signature)) << each.size;
    }
}

// Each call of each operation fails in turn, with the card pulled out or still there.
TEST_F(CardOperations, AnyFailedCallEndsTheSessionAndTheNextLoginGivesTheWholeAnswer) {
    const std::pair<std::function<std::string()>, std::string> operations[] = {
        {[&] { return support::toString(facade->readInfo()); }, "Erreur de lecture CPx"},
        {[&] { return support::toString(facade->getSignatureCertificate().getEncoded()); },
         "Erreur lors de la recherche des certificats sur la carte CPx"},
        {[&] { return support::toString(facade->sign(AUTHENTIFICATION, data)); },
         "Erreur lors de la signature avec l'alias AUTHENTIFICATION"},
        {[&] { return support::toString(facade->sign(support::Bytes(3000))); },
         "Erreur lors de la signature avec l'alias SIGNATURE"},
    };
    // The first five calls of an operation check that the card is still the same one. An error
    // there is reported as a read error, whichever operation was asked for.
    constexpr std::size_t CALLS_OF_THE_IDENTITY_CHECK = 5;
    const std::string removed = getMessage(Errors::CARD_REMOVED_ERROR);
    // Runs when the user is prompted. The failed session must be closed by then, and the fault is
    // removed here so that the retry after the login can succeed.
    user->atPrompt = [&] {
        EXPECT_EQ(openSessions(), 0);
        simulator.describe("{}");
    };

    for (const auto& [operation, failure] : operations) {
        // A run without faults gives both the expected answer and the ordered list of calls to
        // break one by one.
        simulator.describe("{}");
        const std::string answer = operation();
        const Texts calls = logged("", "call");
        for (std::size_t i = 0; i < calls.size(); ++i) {
            // Even positions pull the card and odd ones return a device error, so a given call
            // meets one of the two effects, not both.
            const bool pulled = i % 2 == 0;
            const char* effect = pulled ? R"("card": null)" : R"("answer": "CKR_DEVICE_ERROR")";
            // The fault names a function and its occurrence up to and including position i: if the
            // calls were A, B, A, position 2 would give A with nth 2.
            const std::string fault = fmt::format(
                R"({{"faults": [{{"call": "{}", "nth": {}, {}}}]}})", calls[i],
                std::count(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(i) + 1, calls[i]), effect);
            simulator.describe(fault);
            user->pins = {"1234"};
            user->shown.clear();
            EXPECT_EQ(operation(), answer) << fault;
            // The user is told what became of the card in use, and puts it back.
            const std::string shown = pulled                            ? removed
                                      : i < CALLS_OF_THE_IDENTITY_CHECK ? "Erreur de lecture CPx"
                                                                        : failure;
            EXPECT_EQ(user->shown, Texts{shown}) << fault;
        }
    }
}
