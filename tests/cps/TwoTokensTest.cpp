// The card in use on a PKCS#11 module that nobody here wrote: SoftHSM2 with the tokens of two holders, in a process of
// its own since the module reads its tokens once. SoftHSM2 has no card to pull out; the simulator's tests do that.
// One test, as the spy reads where to write only once in a process.

#include "cps/CardFixture.h"

using namespace cps;
using namespace test;

namespace {

const std::string WRONG_PIN = "Erreur de saisie du code PIN";

struct TwoTokens : testing::Test {
    const SoftHsmToken& tokens = SoftHsmToken::twoHolders();
    const SpiedModule spied{SoftHsmToken::modulePath()};
    const std::shared_ptr<CpsFacade> facade =
        CpsFactory::create(SpiedModule::spyPath(), std::make_shared<NoPinProvider>());
    const CK_SLOT_ID first = tokens.slotOf("CPS");
    const CK_SLOT_ID second = tokens.slotOf("CPS 2");
    const support::Bytes data = support::toBytes("ordonnance");

    std::string loginOn(CK_SLOT_ID slot, std::optional<std::string_view> pin) {
        facade->selectReader(static_cast<std::int64_t>(slot));
        return pin ? failureOf([&] { facade->setPin(support::Secret(*pin)); }) : "refused";
    }
    std::string holder() { return facade->readInfo().namePs.nomPatronymique.value_or("?"); }
    /// As another program of the process sees the token: its login is the process's.
    static bool isLoggedIn(CK_SLOT_ID slot) {
        const Pkcs11Module module(SoftHsmToken::modulePath());
        return Pkcs11Session(module, slot).isLoggedIn();
    }
};

} // namespace

TEST_F(TwoTokens, TheCardAcceptedLastIsTheOnlyOneLoggedInAndTheOneThatAnswersWhateverIsRefusedAfterIt) {
    EXPECT_EQ(loginOn(second, "4321"), "no failure");
    EXPECT_EQ(holder(), "MOREAU");
    EXPECT_EQ(loginOn(first, "1234"), "no failure");
    EXPECT_TRUE(isLoggedIn(first));
    EXPECT_FALSE(isLoggedIn(second));

    const std::pair<const char*, std::optional<std::string_view>> refusals[] = {
        {"a wrong PIN", "9999"}, {"no PIN", std::nullopt}, {"a PIN against the rule", "12a4"}};
    for (const auto& [refusal, pin] : refusals) {
        SCOPED_TRACE(refusal);
        spied.logins();
        EXPECT_NE(loginOn(second, pin), "no failure");
        EXPECT_EQ(holder(), "DUPONT");
        EXPECT_TRUE(facade->isLogged());
        const X509Certificate certificate = facade->getSignatureCertificate();
        EXPECT_TRUE(verifies(certificate, SIGNATURE, data, facade->sign(data)));
        EXPECT_FALSE(isLoggedIn(second));
        // The refused PIN reached the second card at most, and nothing was presented to the first.
        EXPECT_LE(spied.logins(), 1U);
    }

    // The login refused on the second card left its reader for the next login.
    EXPECT_EQ(failureOf([&] { facade->setPin(support::Secret("4321")); }), "no failure");
    EXPECT_EQ(holder(), "MOREAU");
    EXPECT_FALSE(isLoggedIn(first));

    // Another program of the process logs the card in use out, which ends its login for the agent too: no other card
    // signs in its place, and no PIN is presented to any.
    EXPECT_EQ(loginOn(first, "1234"), "no failure");
    EXPECT_EQ(loginOn(second, "1234"), WRONG_PIN);
    spied.logins();
    {
        const Pkcs11Module module(SoftHsmToken::modulePath());
        Pkcs11Session(module, first).logout();
    }
    EXPECT_EQ(failureOf([&] { facade->sign(data); }), "No pin provided");
    EXPECT_EQ(failureOf([&] { facade->readInfo(); }), "No pin provided");
    EXPECT_EQ(spied.logins(), 0U);
    EXPECT_FALSE(isLoggedIn(second));
    EXPECT_FALSE(facade->isLogged());
    facade->close();
}
