/*
 * Runs whole card reads through the facade against a simulated card library. A test describes the
 * readers, cards and faults as JSON fragments, which readers, fault and cardFile build, and
 * rig.describe can change them between reads or from a user's action. The result is then judged by
 * outcome, which turns an Acknowledge into one line of text, by the questions put to the user, and
 * by rig.calls. That last one returns the library calls made since it was last asked, so calling
 * it and dropping the result starts a new count.
 */
#include "Rig.h"

using namespace test;
using testing::ElementsAre;
using vitale::model::Acknowledge;

namespace {

// The outcome when a fault that is answered by another attempt keeps coming back.
const std::string RESTARTS_USED_UP = "MODULE_LEC: module origine de l'erreur logicielle (Erreur : 1)";

// The reference points into ack, which must outlive it. A missing card or missing data throws here
// and fails the test.
const vitale::model::data::TAsnDonneesVitale& dataOf(const Acknowledge& ack) {
    return ack.cardVitale.value().data.value();
}

std::string cardFile(const Rig& rig, const std::string& xml, int state = 0) {
    rig.folder.write("card.xml", xml);
    return fmt::format(R"("vitale": {{"file": "card.xml", "state": {}}})", state);
}

} // namespace

TEST(VitaleRead, WithoutCpsOrForIdentificationNeedsOnlyTheVitaleCard) {
    // One character stands for each reader, so the Vitale card must be found in the first or the
    // second, alone or beside a CPS card.
    for (const char* cards : {"V", "-V", "CV"}) {
        const Rig rig(readers(cards));
        const Acknowledge full = rig->readVitaleWithoutCps();
        EXPECT_EQ(rig.calls(), "ListeLecteurs InitLecteurs OuvertureSessionVitale IntroductionMstVitale LectureVitale");
        const auto& amo = dataOf(full).listeBenef->at(0).amo;
        EXPECT_EQ(amo->codeRegimeLibelle, "Régime général");
        EXPECT_EQ(amo->listePeriodesDroits->at(0).periodeLibelle, "Droits ouverts (0101202631122030)");
        EXPECT_EQ(amo->listePeriodesDroits->at(1).periodeLibelle, "Droits antérieurs (0101202031122025)");
        // Without a question to the user, the first beneficiary counts as the selected one.
        EXPECT_EQ(full.beneficiaireSelected, 0);
        EXPECT_FALSE(full.cardCps);

        const Acknowledge identification = rig->readVitaleDonneesIdentification(false);
        // The session opened by the first read is used again: neither InitLecteurs nor
        // OuvertureSessionVitale is repeated.
        EXPECT_EQ(rig.calls(), "ListeLecteurs IntroductionMstVitale LectureVitaleDonneesIdentification");
        EXPECT_EQ(dataOf(identification).listeBenef->at(0).ident->prenomUsuel, "HÉLÈNE");
        EXPECT_THAT(rig.user->questions, testing::IsEmpty());
    }
}

TEST(VitaleRead, TurnsEveryReturnCodeIntoItsOutcome) {
    // A third argument limits how often the fault occurs. Three losses of the Vitale session (26)
    // are overcome and a fourth is not. Codes 102 to 105 leave the read OK and are listed as
    // warnings, repeated if met twice, and the unknown 105 among them; the unknown 99 ends the
    // read and is reported as 10.
    const std::pair<std::string, std::string> cases[] = {
        {fault("InitLecteurs", 102), "OK [WAR_APICPS_NON_DISPONIBLE]"},
        {fault("OuvertureSessionCPS", 103), "OK [WAR_VERSION_APICPS]"},
        {fault("OuvertureSessionCPS", 20),
         "ERR_GALSS: erreur du gestionnaire de ressource : GALSS ou PC/SC (Erreur : 20)"},
        {fault("OuvertureSessionVitale", 21), "ERR_SESSION_OUVERTE: session deja ouverte (Erreur : 21)"},
        {fault("IntroductionMstCPS", 13), "ERR_LECTEUR: erreur rendue par le lecteur (Erreur : 13)"},
        {fault("IntroductionMstCPS", 103), "OK [WAR_VERSION_APICPS, WAR_VERSION_APICPS]"},
        {fault("IntroductionMstCPS", 15), "ERR_CARTE_ABSENTE: Veuillez insérer votre carte CPS dans le lecteur"},
        {fault("IntroductionMstCPS", 17, 6), "OK"},
        {fault("IntroductionMstCPS", 17, 8), RESTARTS_USED_UP},
        {fault("IntroductionMstCPS", 26), RESTARTS_USED_UP},
        {fault("IntroductionMstVitale", 17), "ERR_CARTE_MUETTE: carte muette (Erreur : 17)"},
        {fault("IntroductionMstVitale", 25), "ERR_CARTE_ABSENTE: Veuillez insérer votre carte Vitale dans le lecteur"},
        {fault("IntroductionMstVitale", 26, 3), "OK"},
        {fault("IntroductionMstVitale", 26, 4), RESTARTS_USED_UP},
        {fault("IntroductionMstVitale", 105), "OK [ERR_INCONNUE]"},
        {fault("LectureVitale", 104), "OK [WAR_DONNEES_ADM]"},
        {fault("LectureVitale", 30), "ERR_CPS_RETIREE: CPS retirée ou changée (Erreur : 30)"},
        {fault("LectureVitale", 99), "ERR_INCONNUE: erreur inconnue (Erreur : 10)"},
    };
    for (const auto& [description, expected] : cases) {
        SCOPED_TRACE(description);
        const Rig rig(description, Rig::SILENT);
        // Given once, the PIN must also serve the second read below.
        rig->setPin(support::Secret("1234"));
        const Acknowledge ack = rig->readVitale(false);
        EXPECT_EQ(outcome(ack), expected);
        // Card data and an error exclude each other, while the list of readers is present in both
        // cases.
        EXPECT_EQ(ack.cardVitale.has_value(), !ack.error);
        EXPECT_TRUE(ack.cardReaders);

        // With the fault gone, the same facade must recover: no error may leave a session or a
        // state that spoils the next read.
        rig.describe("");
        EXPECT_EQ(outcome(rig->readVitale(false)), "OK");
    }
}

TEST(VitaleRead, WaitsForTheCardForAsLongAsTheUserWants) {
    const Rig rig(readers("-C"));
    rig.user->pins = {"1234"};
    const Acknowledge givenUp = rig->readVitale(false);
    EXPECT_EQ(outcome(givenUp), "ERR_CARTE_ABSENTE: Carte vitale non insérée");
    // The CPS card was read before the wait for the Vitale card, and its data is returned despite
    // the error.
    EXPECT_TRUE(givenUp.cardCps);

    // Ten actions leave the Vitale card missing and the eleventh inserts it, so a wait with a
    // small fixed limit would fail.
    rig.user->actions.assign(10, [&] { rig.describe(readers("OC")); });
    rig.user->actions.emplace_back([&] { rig.describe(readers("VC")); });
    EXPECT_EQ(outcome(rig->readVitale(false)), "OK");
}

TEST(VitaleRead, OnlyTheCardStateMarksATestCard) {
    const Rig rig;
    const auto techOf = [&](const std::string& xml, int state) {
        rig.describe(cardFile(rig, xml, state));
        // The acknowledge is a temporary that lives to the end of this statement, so its data has
        // to be turned into text here.
        return support::writeJson(support::toJson(dataOf(rig->readVitaleWithoutCps(true)).tech));
    };
    EXPECT_EQ(techOf("<r/>", 4096), R"({"carteDeTest":true})");
    // 4097 contains the bit of 4096 and still marks no test card, and the "true" in the file is
    // overruled as well.
    EXPECT_EQ(techOf("<r><tech carteDeTest='true'/></r>", 4097), R"({"carteDeTest":false})");
}

TEST(VitaleRead, AnUnknownCodeCostsOnlyItsLabelAndStaysOutOfTheLog) {
    const Rig rig;
    // The dictionary has no label for the code 77.
    rig.describe(cardFile(rig, "<r><listeBenef><b><cmu><typeCMU>77</typeCMU></cmu></b></listeBenef></r>"));
    const Acknowledge ack = rig->readVitaleWithoutCps(true);
    EXPECT_EQ(outcome(ack), "OK");
    EXPECT_EQ(dataOf(ack).listeBenef->at(0).cmu->typeCMULibelle, std::nullopt);
    // The log names the table but masks the code, which is data from the card.
    EXPECT_THAT(rig.log.lines(),
                testing::Contains("WARN Dictionnaire non trouvé pour la table 13 et le code **** (54)"));
    // The argument true asks for a choice, but a single beneficiary leaves nothing to choose.
    EXPECT_THAT(rig.user->questions, testing::IsEmpty());
}

TEST(VitaleRead, AChoiceOfBeneficiaryStandsWhileTheCardIsTheSame) {
    // A user who chooses nobody is no error either: the empty choice is passed on as it is.
    for (const std::optional<std::int32_t> choice : {std::optional(2), std::optional<std::int32_t>()}) {
        const Rig rig;
        rig.user->choose = [choice] { return choice; };
        const Acknowledge ack = rig->readVitaleDonneesIdentification(true);
        EXPECT_EQ(outcome(ack), "OK");
        EXPECT_EQ(ack.beneficiaireSelected, choice);
        EXPECT_THAT(rig.user->questions, ElementsAre("CHOICE 3"));
        // After the answer the card is looked up and read again, to check that it is still the one
        // the choice was made from.
        EXPECT_THAT(rig.calls(), testing::EndsWith("Identification ListeLecteurs IntroductionMstVitale LectureVitale"));
    }
}

TEST(VitaleRead, ACardChangedDuringTheChoiceIsDropped) {
    const auto expectDropped = [](const Acknowledge& ack) {
        EXPECT_EQ(outcome(ack),
                  "ERR_CARTE_NON_CONCORDANTE: La carte du bénéficiaire sélectionné n'est plus présente (Erreur : 110)");
        EXPECT_FALSE(ack.cardVitale);
        EXPECT_EQ(ack.beneficiaireSelected, 0);
    };
    const Rig rig("", Rig::SILENT);
    // Another card, an empty reader and no reader at all must have the same result.
    for (const std::string& change : {std::string(R"("vitale": {"serial": "2"})"), readers("-C"), readers("")}) {
        // The change takes effect right after the first read, so the card differs by the time it
        // is read again.
        rig.describe(R"("changes": [{"after": "Lec_LectureVitale", "set": {)" + change + "}}]");
        expectDropped(rig->readVitaleWithoutCps(true));
    }
    // Without a serial number, nothing shows that it is the same card.
    rig.describe(cardFile(rig, "<r><listeBenef><b/><b/></listeBenef></r>"));
    expectDropped(rig->readVitaleWithoutCps(true));
}

TEST(VitaleRead, SessionsEndWithACloseOrWithTheFacade) {
    Rig rig;
    rig.user->pins = {"1234", "1234"};
    rig->readVitale(false);
    rig.calls();
    rig->close();
    // The second close finds no open session and must call nothing, so each closing function
    // appears once below.
    rig->close();
    EXPECT_EQ(rig.calls(), "FermetureSessionCPS FermetureSessionVitale");

    EXPECT_EQ(outcome(rig->readVitale(false)), "OK");
    rig.calls();
    // Destroying the facade must close the sessions that the read after the close opened again.
    rig.facade.reset();
    EXPECT_EQ(rig.calls(), "FermetureSessionCPS FermetureSessionVitale");
}
