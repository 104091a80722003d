// A module that misbehaves, through tests/cps/FaultyPkcs11.cpp: each fault is answered with an error, in good time and
// without taking what the module asked for, whatever the module began is ended, and the next command works.

#include "cps/CardFixture.h"
#include "cps/FaultyModule.h"
#include "platform/Files.h"

#include <fstream>
#include <regex>

using namespace cps;
using namespace test;

namespace {

// The simulator records its calls, so they can be counted; the software token is an independent
// implementation, for which the tests go by results and by the log.
enum class Target { SIMULATOR, SOFTHSM };

/// Of this process, in kB: the most held since the last reset, or now.
long statusKiB(const char* field) {
    // The match points into the status text, so that text needs a name and must outlive it. A line
    // such as "VmHWM:   5120 kB" gives 5120; a field that is not there leaves the group empty, and
    // std::stol throws.
    std::smatch match;
    const std::string status = platform::readFile("/proc/self/status");
    std::regex_search(status, match, std::regex(field + std::string(":\\s*(\\d+)")));
    return std::stol(match[1]);
}

void resetPeak() {
    // On Linux this brings VmHWM down to the present resident size. Without it, the peak of an
    // earlier test would be measured instead.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The members are destroyed from the last to the first, so the facade goes while the faulty
// module's environment and the simulator still exist.
struct ModuleFaults : testing::TestWithParam<Target> {
    ModuleFaults() {
        const bool simulated = GetParam() == Target::SIMULATOR;
        // The token must exist, with its configuration in the environment, before the module is
        // loaded.
        if (!simulated)
            SoftHsmToken::instance();
        // Sets the variables that the forwarding module reads as it loads, so it comes before the
        // facade is created.
        module.emplace(simulated ? CpsSimulator::modulePath() : SoftHsmToken::modulePath());
        facade = CpsFactory::create(FaultyModule::modulePath(), user);
        // The slot number of a software token is not known beforehand, so the first reader listed
        // is taken.
        facade->selectReader(facade->getAvailableReaders().at(0).id);
    }

    void logIn() { facade->setPin(support::Secret("1234")); }
    /// The card still works as usual once the module behaves.
    void expectWorks() {
        // The fault is read at each call, so clearing it takes effect at once, with the same
        // facade. The login made here stays open: a caller that needs to start logged out closes
        // it.
        module->misbehave("");
        EXPECT_EQ(failureOf([&] { logIn(); }), "no failure");
        const support::Bytes data = support::toBytes("ordonnance");
        for (const IgcZuzerAlias role : {AUTHENTIFICATION, SIGNATURE})
            EXPECT_TRUE(verifies(*facade->getCertificate(role), role, data, facade->sign(role, data)));
        EXPECT_EQ(facade->readInfo().namePs.nomPatronymique.has_value(), true);
    }

    CpsSimulator simulator;
    std::optional<FaultyModule> module;
    std::shared_ptr<ScriptedUser> user = std::make_shared<ScriptedUser>();
    std::shared_ptr<CpsFacade> facade;
};

} // namespace

// Every test runs once for each target, under a name that ends in /Simulator or /SoftHsm.
INSTANTIATE_TEST_SUITE_P(OnEachModule, ModuleFaults, testing::Values(Target::SIMULATOR, Target::SOFTHSM),
                         [](const auto& target) {
                             return target.param == Target::SIMULATOR ? "Simulator" : "SoftHsm";
                         });

// Given a list, the module answers that it is too short, as for a reader plugged in meanwhile.
// Asking again is right once, but must come to an end here.
TEST_P(ModuleFaults, AHugeCountIsAnErrorAndIsNotAllocated) {
    const struct {
        const char* fault;
        std::function<void()> command;
        std::string failure;
    } cases[] = {
        {"slot-count", [&] { facade->getAvailableReaders(); }, "Erreur lors de la recheche de lecteur."},
        {"slot-count", [&] { facade->isAvailable(); }, "Erreur lors de la recheche de lecteur."},
        {"slot-count", [&] { logIn(); }, "CKR_GENERAL_ERROR"},
        {"mechanism-count", [&] { logIn(); }, "CKR_GENERAL_ERROR"},
    };
    for (const auto& each : cases) {
        module->misbehave(each.fault);
        // Taken before the command, so that only its own growth counts. 2^31 entries of 8 bytes
        // would be 16 GiB, against the 16 MiB allowed.
        const long before = statusKiB("VmRSS");
        resetPeak();
        EXPECT_EQ(failureOf(each.command), each.failure) << each.fault;
        EXPECT_LT(statusKiB("VmHWM") - before, 16 * 1024) << each.fault;
        expectWorks();
        facade->close();
    }
}

TEST_P(ModuleFaults, AnEndlessSearchIsAnErrorAndIsEnded) {
    const struct {
        std::function<void()> command;
        std::string shown;
    } cases[] = {
        {[&] { facade->getCertificate(SIGNATURE); }, "Erreur lors de la recherche des certificats sur la carte CPx"},
        {[&] { facade->sign(AUTHENTIFICATION, support::toBytes("ordonnance")); },
         "Erreur lors de la signature avec l'alias AUTHENTIFICATION"},
    };
    for (const auto& each : cases) {
        logIn();
        // Empties the call log while the login stays, so the searches counted below are those of
        // the command.
        simulator.describe("{}");
        module->misbehave("endless-search");
        user->shown.clear();
        EXPECT_EQ(failureOf(each.command), "Opération abandonnée");
        EXPECT_EQ(user->shown, Texts{each.shown});
        if (GetParam() == Target::SIMULATOR) {
            // A search left open would make the next one fail with CKR_OPERATION_ACTIVE.
            EXPECT_EQ(simulator.calls("C_FindObjectsFinal").size(), simulator.calls("C_FindObjectsInit").size());
            // Keeps the equality above from holding with no search at all.
            EXPECT_GE(simulator.calls("C_FindObjectsInit").size(), 2U);
        }
        expectWorks();
    }
}

TEST_P(ModuleFaults, ASignatureOfNoLengthOrPastTheBufferIsAnError) {
    for (const char* fault : {"empty-signature", "long-signature"}) {
        // One C_Sign, and C_SignUpdate then C_SignFinal.
        for (const std::size_t size : {std::size_t{10}, std::size_t{3000}}) {
            logIn();
            // Only the length is altered, after the target has really signed. Believed, a length
            // of 0 would pass for a signature, and the other would have 256 bytes read beyond the
            // buffer.
            module->misbehave(fault);
            user->shown.clear();
            EXPECT_EQ(failureOf([&] { facade->sign(SIGNATURE, support::Bytes(size, 'x')); }), "Opération abandonnée")
                << fault << size;
            EXPECT_EQ(user->shown, Texts{"Erreur lors de la signature avec l'alias SIGNATURE"}) << fault << size;
            expectWorks();
        }
    }
}

TEST_P(ModuleFaults, AReaderIsNamedWithoutWhatFollowsANulNorAnyControl) {
    // In the second name the line feed, the escape, DEL and the two-byte C1 control each become
    // one blank, hence the two before "fin". The "[31m" is plain text once its escape is gone, and
    // stays.
    const std::pair<const char*, const char*> cases[] = {{"nul-description", "NoPadding"},
                                                         {"control-description", "Lecteur sur deux lignes [31m  fin"}};
    for (const auto& [fault, name] : cases) {
        module->misbehave(fault);
        EXPECT_EQ(facade->getAvailableReaders().at(0).name, name) << fault;
    }
    expectWorks();
}

TEST_P(ModuleFaults, PinLengthsThatSayNothingLeaveTheDigitRuleAlone) {
    const std::int64_t slot = facade->getAvailableReaders().at(0).id.value();
    const support::PinRule own = facade->getPinRule(slot);
    // The rule taken from the faithful module has to differ from the default and refuse "12", or
    // the checks below would prove nothing.
    EXPECT_NE(own, support::PinRule());
    EXPECT_FALSE(own.accepts("12"));
    for (const char* fault : {"no-pin-lengths", "crossed-pin-lengths", "unavailable-pin-lengths"}) {
        SCOPED_TRACE(fault);
        module->misbehave(fault);
        EXPECT_EQ(facade->getPinRule(slot), support::PinRule());
        // One capture for each fault, so the count starts from zero. The log is used because it
        // serves for both targets. "12a4" is refused by the digit rule alone, so the one login is
        // that of "12".
        const LogCapture log;
        EXPECT_EQ(failureOf([&] { facade->setPin(support::Secret("12a4")); }), "Erreur de saisie du code PIN");
        // For all that the agent knows, the card may take two digits: it is the card's to say, at the cost of a try.
        EXPECT_EQ(failureOf([&] { facade->setPin(support::Secret("12")); }), "Erreur de saisie du code PIN");
        EXPECT_EQ(
            std::ranges::count_if(
                log.lines(), [](const std::string& line) { return line.find("IN  C_Login") != std::string::npos; }),
            1);
        expectWorks();
        facade->close();
    }
}
