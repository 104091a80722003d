// The card in use is the one whose login was accepted last: every card operation is made on it, or fails.

#include "cps/CardFixture.h"

using namespace cps;
using namespace test;

namespace {

const std::string WRONG_PIN = "Erreur de saisie du code PIN";
const std::string REMOVED = "La carte CPS en cours d'utilisation a été retirée de son lecteur.";
const std::string CHANGED = "Une autre carte a pris la place de la carte CPS en cours d'utilisation.";
constexpr const char* LAPSES_IN_READER_1 = R"({"call": "C_SignInit", "logout": true, "reader": 1})";

struct Holder {
    std::string name;
    std::string card;
};

/// MARTIN's card in the first reader and DURAND's in the second, PETIT's at hand, and no dialogs.
struct CardInUse : CardFixture {
    const std::vector<Holder> holders{
        {"MARTIN", R"({"id": "2900000001", "name": "MARTIN", "pin": "1234"})"},
        {"DURAND", R"({"id": "2900000002", "name": "DURAND", "pin": "4321"})"},
        // DURAND's PIN, which a card swapped in during a login would take.
        {"PETIT", R"({"id": "2900000003", "name": "PETIT", "pin": "4321"})"},
    };
    const std::string& MARTIN = holders[0].card;
    const std::string& DURAND = holders[1].card;
    const std::string& PETIT = holders[2].card;
    const std::vector<std::vector<X509Certificate>> certificates = readCertificates();

    CardInUse() {
        useSilentProvider();
        describe(MARTIN, DURAND);
    }

    std::vector<std::vector<X509Certificate>> readCertificates() {
        std::vector<std::vector<X509Certificate>> read;
        for (const Holder& holder : holders)
            read.push_back(simulator.certificatesOf(holder.card));
        return read;
    }

    void describe(std::string_view first, std::string_view second, std::string_view faults = "",
                  bool secondKeepsSessions = false) {
        simulator.describe(fmt::format(R"({{"readers": [{{"card": {}}}, {{"card": {}, "keepsSessions": {}}}],
                                            "faults": [{}]}})",
                                       first, second, secondKeepsSessions, faults));
    }
    /// Without `pin`, as a login command without one: the reader is chosen, and nothing else.
    std::string loginOn(std::int64_t reader, std::optional<std::string_view> pin) {
        facade->selectReader(reader);
        return pin ? loginFailure(*pin) : "refused";
    }
    /// The holder whose card signed, or the failure.
    std::string signer() {
        try {
            const support::Bytes signature = facade->sign(data);
            for (std::size_t holder = 0; holder < holders.size(); ++holder) {
                for (const X509Certificate& certificate : certificates[holder]) {
                    if (verifies(certificate, SIGNATURE, data, signature))
                        return holders[holder].name;
                }
            }
            return "nobody";
        } catch (const std::exception& failure) {
            return failure.what();
        }
    }
    std::string reader() {
        try {
            return facade->readInfo().namePs.nomPatronymique.value_or("?");
        } catch (const std::exception& failure) {
            return failure.what();
        }
    }
    nlohmann::json loggedIn() const { return simulator.calls().back()["loggedIn"]; }
};

} // namespace

TEST_F(CardInUse, IsTheCardAcceptedLastWhateverIsRefusedAfterItAndNoOtherTakesItsPlace) {
    const std::pair<const char*, std::optional<std::string_view>> refusals[] = {
        {"a wrong PIN", "9999"}, {"no PIN", std::nullopt}, {"a PIN against the rule", "12a4"}};
    const std::pair<std::string, std::string> departures[] = {{"null", REMOVED}, {PETIT, CHANGED}};
    for (const auto& [refusal, pin] : refusals) {
        for (const auto& [standing, failure] : departures) {
            SCOPED_TRACE(std::string(refusal) + ", then " + standing);
            describe(MARTIN, DURAND);
            facade->close();
            EXPECT_EQ(loginOn(1, "4321"), "no failure");
            EXPECT_EQ(loggedIn(), nlohmann::json({"2900000002"}));
            EXPECT_EQ(loginOn(0, "1234"), "no failure");
            EXPECT_EQ(loggedIn(), nlohmann::json({"2900000001"}));
            EXPECT_NE(loginOn(1, pin), "no failure");
            EXPECT_EQ(signer(), "MARTIN");
            EXPECT_TRUE(facade->isLogged());

            // The card in use leaves, and DURAND's card, which was logged out, is never taken in its place.
            describe(standing, DURAND);
            EXPECT_EQ(signer(), failure);
            EXPECT_EQ(reader(), failure);
            EXPECT_EQ(failureOf([&] { facade->getCertificate(SIGNATURE); }), failure);
            EXPECT_FALSE(facade->isLogged());
            EXPECT_EQ(simulator.calls("C_Login").size(), 0U);
            EXPECT_EQ(loggedIn(), nlohmann::json::array());

            // Back in its reader, it is still the card in use, and is given its PIN again.
            describe(MARTIN, DURAND);
            EXPECT_EQ(signer(), "No pin provided");
            EXPECT_EQ(loginOn(0, "1234"), "no failure");
            EXPECT_EQ(signer(), "MARTIN");
        }
    }
}

TEST_F(CardInUse, ARefusedLoginLeavesItsReaderForTheNextLogin) {
    EXPECT_EQ(loginOn(0, "1234"), "no failure");
    EXPECT_EQ(loginOn(1, "9999"), WRONG_PIN);
    EXPECT_EQ(reader(), "MARTIN");
    EXPECT_EQ(loginFailure("4321"), "no failure");
    EXPECT_EQ(reader(), "DURAND");
    EXPECT_EQ(logged("C_Login", "card"), (Texts{"2900000001", "2900000002", "2900000002"}));
}

TEST_F(CardInUse, AKeptPinGoesOnlyToTheCardThatAcceptedItAndNoOtherCardSignsWithIt) {
    constexpr const char* PETIT_OWN_PIN = R"({"id": "2900000003", "name": "PETIT", "pin": "8642"})";
    const struct {
        const char* swap;
        int nth;
        std::string petit;
        std::string signer;
        Texts logins;
    } cases[] = {
        {nullptr, 0, "", "DURAND", {"CKR_OK"}},
        // Seen before the login: by the token, then by the number on the card, read after the card's own check.
        {"C_GetTokenInfo", 1, PETIT, CHANGED, {}},
        {"C_FindObjectsInit", 3, PETIT, CHANGED, {}},
        // Swapped during the C_Login itself, which nothing can see coming: it signs nothing and keeps no login.
        {"C_Login", 1, PETIT, CHANGED, {"CKR_OK"}},
        {"C_Login", 1, PETIT_OWN_PIN, CHANGED, {"CKR_PIN_INCORRECT"}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.swap ? each.swap : "no swap");
        describe(MARTIN, DURAND, "", true);
        facade->close();
        EXPECT_EQ(loginOn(1, "4321"), "no failure");
        const std::string swap =
            each.swap ? fmt::format(R"(, {{"call": "{}", "nth": {}, "card": {}, "answer": "CKR_OK", "reader": 1}})",
                                    each.swap, each.nth, each.petit)
                      : "";
        describe(MARTIN, DURAND, LAPSES_IN_READER_1 + swap, true);
        EXPECT_EQ(signer(), each.signer);
        EXPECT_EQ(logged("C_Login", "result"), each.logins);
        if (!each.swap)
            continue;
        EXPECT_EQ(loggedIn(), nlohmann::json::array());
        EXPECT_EQ(reader(), CHANGED);
        EXPECT_FALSE(facade->isLogged());
        EXPECT_EQ(simulator.calls("C_Login").size(), each.logins.size());
    }
}
