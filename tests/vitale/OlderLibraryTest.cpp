/*
 * Checks that a read still succeeds when the library has no dictionary function: the codes arrive,
 * their labels stay unset, and the log names the absent function.
 */
#include "Rig.h"

using namespace test;

// These run on a simulator that lacks the dictionary's entry point.
TEST(VitaleRead, ALibraryWithoutDictionaryCostsOnlyTheLabels) {
    const Rig rig;
    const vitale::model::Acknowledge ack = rig->readVitaleWithoutCps();

    EXPECT_EQ(outcome(ack), "OK");
    const auto& amo = ack.cardVitale.value().data.value().listeBenef->at(0).amo;
    EXPECT_EQ(amo->codeRegime, "01");
    EXPECT_EQ(amo->codeRegimeLibelle, std::nullopt);
    EXPECT_EQ(amo->listePeriodesDroits->at(0).periodeLibelle, std::nullopt);
    EXPECT_THAT(rig.log.lines(),
                testing::Contains(testing::HasSubstr("Fonction absente de la librairie api_lec - Lec_Dictionnaire")));
}
