// The agent and the simulator could agree on a mistake: each also meets a PKCS#11 peer that nobody here wrote.

#include "cps/CardFixture.h"
#include "platform/Files.h"
#include "support/Json.h"

using namespace cps;
using namespace test;

namespace {

// Runs the facade on a SoftHSM token instead of the simulator. The token is set up before its
// module is loaded, and the first reader is selected, so tests start with a reader but no login.
struct SoftHsm : testing::Test {
    SoftHsm() {
        SoftHsmToken::instance();
        facade = CpsFactory::create(SoftHsmToken::modulePath(), user);
        facade->selectReader(facade->getAvailableReaders().at(0).id);
    }

    std::shared_ptr<ScriptedUser> user = std::make_shared<ScriptedUser>();
    std::shared_ptr<CpsFacade> facade;
};

} // namespace

TEST_F(SoftHsm, LogsInReadsTheCardAndCloses) {
    EXPECT_THAT(facade->getAvailableReaders().at(0).toString(),
                testing::ContainsRegex("ID 0x[0-9a-f]+ \\(présente\\)"));
    EXPECT_TRUE(facade->isAvailable());
    EXPECT_FALSE(facade->isLogged());

    // The read starts without a session, so the user is asked twice: once because none is open,
    // and again after 0000 is refused. The read then resumes by itself and must give the whole
    // record.
    user->pins = {"0000", "1234"};
    EXPECT_EQ(support::toJson(facade->readInfo()),
              support::Json::parse(platform::readFile(fixture("cps/record.json"))));
    EXPECT_EQ(user->shown, (Texts{"Aucune session CPx ouverte", "[PIN_ERROR] Code pin incorrect."}));

    facade->setPin(support::Secret("1234"));
    EXPECT_EQ(facade->readInfo(true).selectedActivity, 1);
    EXPECT_EQ(facade->findObject("CPS_LANG_PS"), fixtureCardObjects().at("CPS_LANG_PS"));
    EXPECT_TRUE(facade->isLogged());

    facade->close();
    EXPECT_FALSE(facade->isLogged());
    // A wrong PIN given directly through setPin fails back to the caller.
    EXPECT_EQ(failureOf([&] { facade->setPin(support::Secret("0000")); }), "Erreur de saisie du code PIN");
}

TEST_F(SoftHsm, BothSignaturesVerifyAgainstTheirCertificate) {
    // The second login meets "already logged in", and closes the first session.
    facade->setPin(support::Secret("1234"));
    facade->setPin(support::Secret("1234"));
    for (const IgcZuzerAlias role : {AUTHENTIFICATION, SIGNATURE}) {
        // The sizes cover empty content, a short one, and 5000 bytes, which is above the 2048 at
        // which the signature role starts sending pieces.
        for (const std::size_t size : {std::size_t{0}, std::size_t{10}, std::size_t{5000}}) {
            const support::Bytes data(size, 'x');
            EXPECT_TRUE(verifies(facade->getCertificationChain(role).at(0), role, data, facade->sign(role, data)))
                << size;
        }
    }

    const TemporaryFolder folder;
    // A separate tool signs the same text with the same key. This RSA padding has no random part,
    // so the two signatures must be equal byte for byte, not merely both valid.
    const std::string peer =
        pkcs11Tool(SoftHsmToken::modulePath(), "--sign --mechanism SHA256-RSA-PKCS --id 02 --input-file " +
                                                   folder.write("data", "ordonnance").string());
    EXPECT_EQ(facade->sign(support::toBytes("ordonnance")), support::toBytes(peer));
}

// One test, as the spy reads where to write only once in a process.
TEST_F(SoftHsm, ALoggedInTokenTakesOnlyThePinItAcceptedWhateverFailsElsewhereAndChecksAnyOtherOnceLoggedOut) {
    const SpiedModule module(SoftHsmToken::modulePath());
    const std::shared_ptr<CpsFacade> agent = CpsFactory::create(SpiedModule::spyPath(), user);
    const std::vector<model::CardReaderInfo> readers = agent->getAvailableReaders();
    ASSERT_EQ(readers.size(), 2U);
    const std::int64_t slot = readers[0].id.value();
    // Selects the reader before giving the PIN, and returns the failure's text, or "no failure"
    // when the PIN is accepted.
    const auto loginFailure = [&](const char* pin, std::int64_t on) {
        agent->selectReader(on);
        return failureOf([&] { agent->setPin(support::Secret(pin)); });
    };
    const std::string wrong = "Erreur de saisie du code PIN";

    EXPECT_EQ(loginFailure("1234", slot), "no failure");
    EXPECT_EQ(module.logins(), 1U);
    // The module's spare token, which has no PIN yet.
    EXPECT_NE(loginFailure("0000", readers[1].id.value()), "no failure");
    // The count restarts at each call of logins(), so this one discards the attempt on the spare
    // token before the next cases are counted.
    module.logins();
    // While the session is open, the PIN is judged without asking the token, hence zero logins
    // below. 12345 begins with the right PIN and must still be refused.
    const std::pair<const char*, std::string> cases[] = {
        {"0000", wrong}, {"1234", "no failure"}, {"12345", wrong}, {"555555", wrong}};
    for (const auto& [pin, failure] : cases)
        EXPECT_EQ(loginFailure(pin, slot), failure) << pin;
    EXPECT_EQ(module.logins(), 0U);
    // Refused PINs must not have ended the session: the read works without showing the user
    // anything.
    agent->readInfo();
    EXPECT_EQ(user->shown, Texts{});
    agent->close();

    // Logged in by another program, the token answers "already logged in" to any PIN.
    const OtherProgram elsewhere(SoftHsmToken::modulePath(), static_cast<CK_SLOT_ID>(slot), "1234");
    EXPECT_EQ(loginFailure("0000", slot), wrong);
    // The first login says nothing about the PIN, since the token is already logged in, so a
    // second one is needed to check it. The right PIN afterwards needs just one.
    EXPECT_EQ(module.logins(), 2U);
    EXPECT_EQ(loginFailure("1234", slot), "no failure");
    EXPECT_EQ(module.logins(), 1U);
    EXPECT_TRUE(agent->isLogged());
    agent->close();
}

TEST_F(SoftHsm, APinOutsideTheTokensRuleNeverReachesIt) {
    const SpiedModule module(SoftHsmToken::modulePath());
    const std::shared_ptr<CpsFacade> agent = CpsFactory::create(SpiedModule::spyPath(), user);
    const std::int64_t slot = facade->getAvailableReaders().at(0).id.value();
    agent->selectReader(slot);
    // The token's rule is 4 to 255 digits. The samples below miss it by one character at either
    // end, or hold a letter or a space.
    EXPECT_EQ(agent->getPinRule(slot), support::PinRule(4, 255));

    for (const std::string& pin :
         {std::string("123"), std::string(256, '1'), std::string("12a4"), std::string("1 234")})
        EXPECT_EQ(failureOf([&] { agent->setPin(support::Secret(pin)); }), "Erreur de saisie du code PIN") << pin;
    // Zero logins shows that these PINs were refused before reaching the token, where a wrong
    // attempt could count towards locking it.
    EXPECT_EQ(module.logins(), 0U);
    EXPECT_EQ(failureOf([&] { agent->setPin(support::Secret("1234")); }), "no failure");
    EXPECT_EQ(module.logins(), 1U);
}

TEST(Pkcs11Tool, ListsLogsInAndSignsOnTheSimulator) {
    // Clears the variable that points to a description, so that the tool's process, which inherits
    // this environment, meets the simulator's default card.
    const ScopedEnvironment defaultCard("ORVALA_CPS_SIMULATOR", std::nullopt);
    const std::string listing = pkcs11Tool(CpsSimulator::modulePath(), "--list-slots --list-mechanisms --list-objects");
    for (const char* text : {"Lecteur CPS 1", "SHA256-RSA-PKCS", "CPS_PRIV_AUT", "Signature CPS", "CPS_ACTIVITY_02_PS"})
        EXPECT_THAT(listing, testing::HasSubstr(text));

    // In one run, since each process has keys of its own: the signature is written first, then the certificate.
    const TemporaryFolder folder;
    const std::string data(5000, 'x');
    const std::string output =
        pkcs11Tool(CpsSimulator::modulePath(),
                   "--sign --mechanism SHA256-RSA-PKCS --read-object --type cert --id 02 --input-file " +
                       folder.write("data", data).string());
    // The signature takes the first 256 bytes of the output, the size of a 2048-bit RSA signature;
    // what follows is the certificate.
    EXPECT_TRUE(verifies(X509Certificate::parse(support::toBytes(output.substr(256))), SIGNATURE,
                         support::toBytes(data), support::toBytes(output.substr(0, 256))));
}

TEST(Pkcs11Tool, IsRefusedByASimulatorWithAnotherPinOrAMistypedDescription) {
    CpsSimulator simulator;
    // Starts the tool anew at each call, so each run reads the description inserted just before
    // it.
    const auto failure = [] { return failureOf([] { pkcs11Tool(CpsSimulator::modulePath(), "--list-objects"); }); };
    simulator.insert(OTHER_CARD);
    EXPECT_THAT(failure(), testing::HasSubstr("CKR_PIN_INCORRECT"));
    simulator.insert(R"({"pinn": "1234"})");
    EXPECT_THAT(failure(), testing::HasSubstr("unknown member pinn"));
}
