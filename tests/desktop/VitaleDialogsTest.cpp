/*
 * Checks the card dialogs with two threads at work: the popup's blocking calls run inside
 * user::Call on another thread, while the test stays on the GUI thread and answers the windows
 * they open. The order is to start the call, read or operate the window, then take the result,
 * which runs the event loop until the call returns. Taking the result before answering a blocking
 * dialog would only wait until the time limit.
 */
#include "desktop/FakeFacades.h"
#include "desktop/User.h"
#include "vitale/providers/DialogProviderPopup.h"

#include <gmock/gmock.h>

using namespace test;
using namespace vitale::model;
using testing::ElementsAre;

namespace {

class VitaleDialogsThreads : public testing::Test {
protected:
    VitaleDialogsThreads() { popup_.registerFacade(facade_); }

    // Declared before popup_, so the facade registered with the popup is destroyed after it.
    FakeVitaleFacade facade_;
    vitale::providers::DialogProviderPopup popup_;
};

} // namespace

TEST_F(VitaleDialogsThreads, WaitsGoToTheWindowOfTheCardAndErrorsToTheVitaleWindow) {
    // Tags, an entity and a line break must all be displayed as typed, which fails if the message
    // is interpreted as markup.
    const std::string message = "Une <b>carte</b> &amp;\n<img src=x>ici";
    for (const CardType type :
         {CardType::VITALE, CardType::CPS, CardType::CPA, CardType::CPE, CardType::CPF, CardType::CDE}) {
        SCOPED_TRACE(support::enumName(type));
        user::Call wait([&] { return popup_.waitUserAction(message, type); });
        EXPECT_EQ(user::window().windowTitle(), type == CardType::VITALE ? "Vitale" : "CPS");
        EXPECT_EQ(user::message(), message);
        user::validate();
        EXPECT_TRUE(wait.result());

        // The result is taken before the window is validated, so showError() must return without
        // waiting for the user. Once the result is taken the future is no longer valid, and the
        // temporary's destructor therefore leaves the window open for the checks below.
        user::Call([&] { popup_.showError(message, type); }).result();
        EXPECT_EQ(user::window().windowTitle(), "Vitale");
        EXPECT_EQ(user::message(), message);
        user::validate();
    }
}

TEST_F(VitaleDialogsThreads, APinOutsideTheRuleKeepsTheWindowOpen) {
    user::Call call([&] { return popup_.getPin("Il vous reste 2 essai(s)"); });
    EXPECT_EQ(user::message(), "Il vous reste 2 essai(s)");
    // An empty entry has its own message, while 3 and 17 digits fall just outside the 4 to 16
    // allowed. The 16 digits typed after the loop are accepted, which also shows that nothing of
    // the refused entries remains in the field.
    const std::pair<std::string, std::string> refused[] = {
        {"", "Veuillez saisir un code pin."},
        {"123", "Le code pin compte de 4 à 16 chiffres."},
        {std::string(17, '9'), "Le code pin compte de 4 à 16 chiffres."},
    };
    for (const auto& [pin, message] : refused) {
        user::type(pin + "\r");
        EXPECT_EQ(user::message(), message) << pin;
        EXPECT_FALSE(call.hasReturned());
    }
    user::type(std::string(16, '9') + "\r");
    EXPECT_EQ(call.result(), support::Secret(std::string(16, '9')));
}

TEST_F(VitaleDialogsThreads, BeneficiariesAreListedByNameAndBirthDateThenForgotten) {
    user::Call three([&] { return popup_.selectBeneficiaire(BENEFICIAIRES); });
    EXPECT_EQ(user::message(), "Veuillez sélectionner un bénéficiaire");
    EXPECT_THAT(user::items("beneficiaireList"),
                ElementsAre("DUPONT JEAN - 15/03/1985", "DUPONT ZOÉ - 01/07/12", "  - "));
    user::choose("beneficiaireList", 1);
    user::validate();
    EXPECT_EQ(three.result(), 1);

    user::Call none([&] { return popup_.selectBeneficiaire({}); });
    // Validating with nothing to select must leave the window open; cancelling is what ends the
    // call, with no value.
    user::validate();
    EXPECT_TRUE(user::sees("beneficiaireList"));
    user::cancel();
    EXPECT_EQ(none.result(), std::nullopt);

    popup_.showError("?", CardType::VITALE);
    EXPECT_FALSE(user::sees("beneficiaireList"));
}

TEST_F(VitaleDialogsThreads, EachWindowNamesItsReaderToTheFacade) {
    const CardReaderInfo empty{"empty", false, ReaderType::PAS_DE_CARTE};
    const CardReaderInfo cps{"cps", true, ReaderType::TYPE_CPS};
    const CardReaderInfo other{"other", true, ReaderType::AUTRE};
    const CardReaderInfo vitale{"vitale", true, ReaderType::TYPE_VITALE};
    const std::pair<std::vector<CardReaderInfo>, std::vector<std::string>> cases[] = {
        {{}, {}},
        {{empty}, {"empty", "empty"}},
        {{empty, cps}, {}},
        {{cps, other, vitale}, {"other", "vitale"}},
    };
    for (const auto& [readers, named] : cases) {
        popup_.setReaders(readers);
        // The exchange empties the record, so each case is compared with its own selections only.
        EXPECT_EQ(std::exchange(facade_.selectedReaders, {}), named);
    }
    EXPECT_TRUE(user::visibleWindows().empty());
}

TEST_F(VitaleDialogsThreads, ADiagnosisDoesNotTurnARequestForTheCardIntoOneForThePin) {
    user::Call wait([&] { return popup_.waitUserAction("Insérez la carte", CardType::CPS); });
    // Waits for the card request to be on screen, so that the readers are set while it is open and
    // not before.
    user::window();
    user::Call([&] { popup_.setReaders(*facade_.readers); }).result();
    EXPECT_FALSE(user::sees("pinPasswordField"));
    user::validate();
    EXPECT_TRUE(wait.result());
}
