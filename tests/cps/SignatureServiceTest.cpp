#include "cps/CardFixture.h"
#include "cps/security/CpsSecurityProvider.h"

#include <future>
#include <latch>
#include <thread>

using namespace cps;
using namespace test;

namespace {

struct SignatureService : CardFixture {
    CpsSecurityProvider provider{facade};
    std::unique_ptr<SignatureEngine> engine = provider.getService("Signature", "SHA256withRSA")->newInstance();
};

struct SoftwareKey : PrivateKey {
    std::string getAlgorithm() const override { return "RSA"; }
    std::string getFormat() const override { return "PKCS#8"; }
    support::Bytes getEncoded() const override { return {}; }
};

} // namespace

TEST_F(SignatureService, FirstRegistrationStays) {
    const auto first = CpsSecurityProvider::registerIfNone(facade);
    EXPECT_EQ(CpsSecurityProvider::registerIfNone({}), first);

    const auto found = SecurityProvider::find("Orvala-zuzer - CPS");
    ASSERT_EQ(found, first);
    engine = found->getService("Signature", "SHA256WithRSA")->newInstance();
    engine->engineInitSign(facade->getSignaturePrivateKey());
    EXPECT_THROW(engine->engineSign(), CancelException);
}

TEST_F(SignatureService, EachSignatureCoversOnlyItsOwnUpdates) {
    logIn();
    engine->engineUpdate('x');
    engine->engineInitSign(facade->getAuthenticationPrivateKey());
    for (const std::uint8_t byte : data)
        engine->engineUpdate(byte);
    EXPECT_EQ(engine->engineSign(), facade->sign(AUTHENTIFICATION, data));

    engine->engineUpdate(data, 2, 3);
    EXPECT_EQ(engine->engineSign(), facade->sign(AUTHENTIFICATION, support::toBytes("don")));
}

TEST_F(SignatureService, RefusesMisuseBeforeAnyCardAccess) {
    simulator.describe("{}");
    EXPECT_EQ(failureOf([&] { engine->engineInitSign(SoftwareKey()); }),
              "privatekey should be an instance of CpsPrivateKey");
    EXPECT_THROW(engine->engineSign(), std::logic_error);
    EXPECT_THROW(engine->engineUpdate(data, 8, 3), std::out_of_range);
    EXPECT_THROW(engine->engineUpdate(data, 2, SIZE_MAX), std::out_of_range);

    EXPECT_EQ(provider.getService("Signature", "SHA1WithRSA"), nullptr);
    const CpsSecurityProvider::CpsSecurityService cipher(provider, "Cipher",
                                                         CpsFacade::SupportedAlgorithm::SHA256WithRSA);
    EXPECT_EQ(failureOf([&] { cipher.newInstance(); }), "Algorithme non suporté : SHA256WithRSA");

    engine->engineInitSign(facade->getSignaturePrivateKey());
    facade.reset();
    EXPECT_THROW(engine->engineSign(), support::Error);
    EXPECT_EQ(simulator.calls().size(), 0U);
}

TEST(ProviderListThreads, CallersThatComeTogetherRegisterOneProvider) {
    constexpr int CALLERS = 8;
    std::latch start(CALLERS);
    std::vector<std::future<std::shared_ptr<CpsSecurityProvider>>> registered;
    for (int caller = 0; caller < CALLERS; ++caller) {
        registered.push_back(std::async(std::launch::async, [&] {
            start.arrive_and_wait();
            return CpsSecurityProvider::registerIfNone({});
        }));
    }
    std::vector<std::shared_ptr<SecurityProvider>> providers;
    for (auto& each : registered)
        providers.push_back(each.get());
    const auto found = SecurityProvider::find(CpsSecurityProvider::NAME);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(providers, decltype(providers)(CALLERS, found));
}

// A check and an add apart would let the second caller build its own while the first one builds.
TEST(ProviderListThreads, ACallerWaitsForTheProviderUnderConstructionAndBuildsNone) {
    const auto make = [](const char* version) {
        return [version] { return std::make_shared<SecurityProvider>("Test", version, "Test provider"); };
    };
    std::promise<void> building;
    std::future<std::shared_ptr<SecurityProvider>> first = std::async(std::launch::async, [&] {
        return SecurityProvider::addIfNone("Test", [&] {
            building.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return make("first")();
        });
    });
    building.get_future().wait();
    const auto second = SecurityProvider::addIfNone("Test", make("second"));
    EXPECT_EQ(second->version, "first");
    EXPECT_EQ(first.get(), second);
    EXPECT_EQ(SecurityProvider::find("Test"), second);
}
