#include "Rig.h"
#include "vitale/VitaleException.h"

using namespace test;
using support::Secret;
using testing::ElementsAre;

namespace {

const std::string NO_PIN = "ERR_PINCODE_INACTIF: Code pin non renseigné";

} // namespace

TEST(CpsCheck, AsksForThePinOnceAndReportsTheCard) {
    const Rig rig(R"("cps": {"pin": "97531", "name": "ABCDEFGHIJKLMNOPQRSTUVWXYZ12", "type": "01", "state": 64})");
    rig.user->pins = {"97531"};
    const auto ack = rig->readVitale(false);
    EXPECT_EQ(
        support::writeJson(support::toJson(ack.cardCps)),
        R"({"codeCivilite":"22","codeCiviliteLibelle":"Madame","nomPatronymique":"ABCDEFGHIJKLMNOPQRSTUVWXYZ1",)"
        R"("etatsCarte":["CPS_CODE_ACTIF","CPS_DETEST"],"typeCarte":"CPE","nbCodeIncorrect":0,"finValidite":"31122030"})");
    EXPECT_EQ(rig.calls(),
              "ListeLecteurs InitLecteurs OuvertureSessionCPS IntroductionMstCPS IntroductionMstCPS ControleCPS "
              "OuvertureSessionVitale IntroductionMstCPS ControleCPS IntroductionMstVitale LectureVitale");

    EXPECT_EQ(outcome(rig->readVitale(false)), "OK");
    EXPECT_EQ(rig.calls(), "ListeLecteurs IntroductionMstCPS ControleCPS IntroductionMstVitale LectureVitale");
    EXPECT_THAT(rig.user->questions, ElementsAre("PIN null"));
    for (const char* confidential : {"97531", "ABCDEF", "LEFÈVRE"})
        EXPECT_THAT(rig.log.text(), testing::Not(testing::HasSubstr(confidential)));
}

TEST(CpsCheck, CountsTheTriesLeftUntilThePinIsRight) {
    const Rig rig;
    rig.user->pins = {"1111"};
    EXPECT_EQ(outcome(rig->readVitale(false)), NO_PIN);
    rig.user->pins = {"2222", "1234"};
    EXPECT_EQ(outcome(rig->readVitale(false)), "OK");
    rig->close();
    EXPECT_EQ(outcome(rig->readVitale(false)), NO_PIN);
    EXPECT_THAT(rig.user->questions, ElementsAre("PIN null", "PIN Code pin invalide, il vous reste 2 essai(s)",
                                                 "PIN Il vous reste 2 essai(s)",
                                                 "PIN Code pin invalide, il vous reste 1 essai(s)", "PIN null"));
}

TEST(CpsCheck, ALastWrongPinBlocksTheCardAndIsForgotten) {
    const Rig rig(R"("cps": {"wrongPins": 2})", Rig::SILENT);
    rig->setPin(Secret("1111"));
    EXPECT_EQ(outcome(rig->readVitale(false)), "ERR_CARTE_BLOQUEE: carte bloquée (Erreur : 39)");
    EXPECT_EQ(outcome(rig->readVitale(false)), NO_PIN);
}

TEST(CpsCheck, APinOutsideTheRuleIsRefusedAndTheGoodOneStays) {
    const Rig rig("", Rig::SILENT);
    const std::string digits = "Le code pin ne contient que des chiffres.";
    const std::string lengths = "Le code pin compte de 4 à 16 chiffres.";
    const std::pair<std::string, std::string> refused[] = {{"abcd", digits},
                                                           {"&é\"'", digits},
                                                           {"12 4", digits},
                                                           {"123", lengths},
                                                           {std::string(17, '7'), lengths},
                                                           {std::string(1'000'000, '7'), lengths},
                                                           {"", "Code pin non renseigné"}};
    const auto refuseAll = [&] {
        for (const auto& [pin, message] : refused) {
            try {
                rig->setPin(Secret(pin));
                ADD_FAILURE() << pin.substr(0, 20) << " taken";
            } catch (const vitale::VitaleException& refusal) {
                EXPECT_EQ(refusal.message(), message);
                EXPECT_EQ(refusal.getCodeRetour(), 41);
            }
        }
    };
    refuseAll();
    EXPECT_EQ(outcome(rig->readVitale(false)), NO_PIN);

    rig->setPin(Secret(std::string(16, '1')));
    rig->setPin(Secret("1234"));
    refuseAll();
    EXPECT_EQ(outcome(rig->readVitale(false)), "OK");
    rig->close();
    refuseAll();
    EXPECT_EQ(outcome(rig->readVitale(false)), "OK");
    EXPECT_EQ(occurrences(rig.calls(), "ControleCPS=41"), 0U);
}

TEST(CpsCheck, ARememberedPinServesAcrossClosesUntilItIsRefused) {
    const Rig rig("", Rig::SILENT);
    EXPECT_EQ(outcome(rig->readVitale(false)), NO_PIN);

    rig->setPin(Secret("1111"));
    EXPECT_EQ(outcome(rig->readVitale(false)), "ERR_PINCODE_INACTIF: Code pin invalide, il vous reste 2 essai(s)");
    EXPECT_EQ(outcome(rig->readVitale(false)), NO_PIN);
    EXPECT_EQ(occurrences(rig.calls(), "ControleCPS"), 1U);

    rig->setPin(Secret("1234"));
    EXPECT_EQ(outcome(rig->readVitale(false)), "OK");
    for (int close = 0; close < 2; ++close) {
        rig.calls();
        rig->close();
        EXPECT_EQ(outcome(rig->readVitale(false)), "OK");
        // The card was closed and wants its PIN again.
        EXPECT_THAT(rig.calls(), testing::StartsWith("FermetureSessionCPS FermetureSessionVitale"));
    }
}

TEST(CpsCheck, ARememberedPinGoesOnlyToTheCardOfTheHolderWhoseCardAcceptedIt) {
    // Another name, or the same name with another civility: the library tells no more of a holder before the PIN.
    for (const char* colleague :
         {R"("cps": {"name": "MARTIN", "pin": "5555"})", R"("cps": {"civility": "21", "pin": "5555"})"}) {
        // The colleague's card comes while the sessions are open, then while they are closed.
        for (const bool closed : {false, true}) {
            const Rig rig("", Rig::SILENT);
            rig->setPin(Secret("1234"));
            EXPECT_EQ(outcome(rig->readVitale(false)), "OK");
            if (closed)
                rig->close();
            rig.describe(colleague);
            rig.calls();
            for (int read = 0; read < 2; ++read)
                EXPECT_EQ(outcome(rig->readVitale(false)), NO_PIN) << colleague;
            EXPECT_EQ(occurrences(rig.calls(), "ControleCPS"), 0U) << colleague;

            // Nor the holder's own card when it comes back: nothing tells it from a colleague's of the same name.
            rig.describe("");
            EXPECT_EQ(outcome(rig->readVitale(false)), NO_PIN);

            // A new login goes to the card in the reader, which then owns it.
            rig.describe(colleague);
            rig->setPin(Secret("5555"));
            EXPECT_EQ(outcome(rig->readVitale(false)), "OK");
            rig.describe("");
            EXPECT_EQ(outcome(rig->readVitale(false)), NO_PIN);
            EXPECT_EQ(occurrences(rig.calls(), "ControleCPS=41"), 0U);
        }
    }
}

TEST(CpsCheck, ARememberedPinIsForgottenAtTheFirstSignThatItsCardHasLeft) {
    // Each gives its sign; the next check that needs the PIN finds none.
    const std::pair<const char*, std::function<void(const Rig&)>> signs[] = {
        {"moved to the other reader", [](const Rig& rig) { rig.describe(readers("CV")); }},
        {"out at a listing",
         [](const Rig& rig) {
             rig.describe(readers("V-"));
             EXPECT_EQ(outcome(rig->getAvailableReaders()), "OK");
             rig.describe("");
         }},
        // Twice, as the insertion is made again at once for a card that seems to want its PIN.
        {"out at the insertion",
         [](const Rig& rig) {
             rig.describe(fault("IntroductionMstCPS", 25, 2));
             EXPECT_EQ(outcome(rig->readVitale(false)),
                       "ERR_CARTE_ABSENTE: Veuillez insérer votre carte CPS dans le lecteur");
             rig->close();
         }},
        {"absent at the insertion",
         [](const Rig& rig) {
             rig.describe(fault("IntroductionMstCPS", 11, 2));
             EXPECT_EQ(outcome(rig->readVitale(false)), "ERR_CARTE_ABSENTE: carte absente (Erreur : 11)");
             rig->close();
         }},
        {"removed or changed at the read",
         [](const Rig& rig) {
             rig.describe(fault("LectureVitale", 30, 1));
             EXPECT_EQ(outcome(rig->readVitale(false)), "ERR_CPS_RETIREE: CPS retirée ou changée (Erreur : 30)");
             rig->close();
         }},
        // The library answers so at the insertion, since the session is open.
        {"another card of the same holder, with the same PIN",
         [](const Rig& rig) { rig.describe(R"("cps": {"serial": "2"})"); }},
        {"absent in the state word",
         [](const Rig& rig) {
             rig->close();
             rig.describe(R"("cps": {"state": 1})");
         }},
    };
    for (const auto& [sign, give] : signs) {
        const Rig rig("", Rig::SILENT);
        rig->setPin(Secret("1234"));
        EXPECT_EQ(outcome(rig->readVitale(false)), "OK");
        give(rig);
        rig.calls();
        EXPECT_EQ(outcome(rig->readVitale(false)), NO_PIN) << sign;
        EXPECT_EQ(occurrences(rig.calls(), "ControleCPS"), 0U) << sign;

        rig->setPin(Secret("1234"));
        EXPECT_EQ(outcome(rig->readVitale(false)), "OK") << sign;
    }
}

TEST(CpsCheck, AnyProviderWithNoUserToAskTakesTheRememberedPin) {
    struct Unattended : ScriptedUser {
        bool canAskUser() const override { return false; }
    };
    const Rig rig;
    const auto user = std::make_shared<Unattended>();
    const auto facade = rig.create(user).vitaleFacade;
    EXPECT_EQ(outcome(facade->readVitale(false)), NO_PIN);
    facade->setPin(Secret("1234"));
    EXPECT_EQ(outcome(facade->readVitale(false)), "OK");
    EXPECT_THAT(user->questions, testing::IsEmpty());
    facade->close();
}

TEST(CpsCheck, ARefusedPlaceholderIsNeverPresentedAgain) {
    // The card claims to be unlocked, but checks the PIN.
    const Rig rig(R"("cps": {"state": 4})");
    rig.user->pins = {"1234", "1234", "1234", "1234"};
    EXPECT_EQ(outcome(rig->readVitale(false)), "OK");
    rig->close();
    EXPECT_EQ(outcome(rig->readVitale(false)), "OK");
    EXPECT_EQ(occurrences(rig.calls(), "ControleCPS=41"), 1U);
}

TEST(CpsCheck, OnlyZeroAcceptsThePin) {
    const std::pair<int, std::string> cases[] = {{12, "ERR_CARTE: erreur rendue par la carte (Erreur : 12)"},
                                                 {103, "WAR_VERSION_APICPS:  (Erreur : 103) [WAR_VERSION_APICPS]"},
                                                 {-1, "ERR_INCONNUE: erreur inconnue (Erreur : 10)"}};
    for (const auto& [code, expected] : cases) {
        const Rig rig(fault("ControleCPS", code), Rig::SILENT);
        rig->setPin(Secret("1234"));
        const auto ack = rig->readVitale(false);
        EXPECT_EQ(outcome(ack), expected);
        EXPECT_FALSE(ack.cardCps || ack.cardVitale);
        EXPECT_EQ(occurrences(rig.calls(), "ControleCPS"), 1U);
    }
}

TEST(CpsCheck, ASingleReaderTakesTheCardsInTurnAndKeepsTheCheck) {
    const Rig rig(readers("V"));
    EXPECT_EQ(outcome(rig->readVitaleWithoutCps()), "OK");
    EXPECT_EQ(outcome(rig->readVitale(false)), "ERR_CARTE_ABSENTE: Carte CPS non insérée");
    rig->close();

    rig.user->questions.clear();
    rig.user->actions = {[&] { rig.describe(readers("C")); }, [&] { rig.describe(readers("V")); }};
    rig.user->pins = {"1234"};
    const auto first = rig->readVitale(false);
    EXPECT_EQ(outcome(first), "OK");
    EXPECT_THAT(rig.user->questions, ElementsAre("CPS Veuillez insérer votre carte CPS dans le lecteur", "PIN null",
                                                 "VITALE Veuillez insérer votre carte Vitale dans le lecteur"));
    EXPECT_THAT(rig.calls(), testing::HasSubstr("ControleCPS OuvertureSessionVitale=21"));

    EXPECT_TRUE(rig->readVitale(false) == first);
    EXPECT_EQ(rig.calls(), "ListeLecteurs IntroductionMstVitale LectureVitale");
}
