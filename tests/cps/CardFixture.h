/*
 * Sets up a card facade on a simulated card module, with a scripted user in place of dialogs. A
 * test queues PINs, acts through the facade, then checks what the user was shown and which calls
 * the simulator logged. Failures are turned into texts, so that success and failure can be
 * compared alike.
 */
#pragma once

#include "cps/CpsFactory.h"
#include "cps/CpsSimulator.h"
#include "cps/Peers.h"
#include "cps/providers/NoPinProvider.h"

#include <deque>
#include <gmock/gmock.h>

namespace test {

using Texts = std::vector<std::string>;

inline constexpr auto AUTHENTIFICATION = cps::IgcZuzerAlias::AUTHENTIFICATION;
inline constexpr auto SIGNATURE = cps::IgcZuzerAlias::SIGNATURE;
inline constexpr const char* OTHER_CARD = R"({"id": "2900000002", "name": "DURAND", "pin": "4321"})";

/// The message that an action fails with, or "no failure".
inline std::string failureOf(const std::function<void()>& action) {
    try {
        action();
        // Reached only if the action did not throw. Exceptions not derived from std::exception are
        // let through.
        return "no failure";
    } catch (const std::exception& failure) {
        return failure.what();
    }
}

/// A user who types the PINs of a list, one at each prompt, and then cancels.
struct ScriptedUser : cps::PinProvider::WithSelectActivity {
    std::deque<std::string> pins;
    // Runs before the list is looked at, so it can still add the PIN for this very prompt, or
    // throw in its place.
    std::function<void()> atPrompt = [] {};
    std::function<std::int32_t()> choose = [] { return 1; };
    Texts shown;
    // Grows in step with shown: the same index in both is the same error.
    std::vector<std::optional<cps::Errors>> kinds;
    // Plain pointers that keep no facade alive.
    std::vector<cps::CpsFacade*> registered;

    void registerCps(cps::CpsFacade& facade) override { registered.push_back(&facade); }
    void showError(std::optional<cps::Errors> kind, const support::Text& message) override {
        kinds.push_back(kind);
        shown.push_back(support::orNull(message));
    }
    std::optional<support::Secret> getPin() override {
        atPrompt();
        if (pins.empty())
            throw cps::CancelException();
        support::Secret pin(pins.front());
        pins.pop_front();
        return pin;
    }
    std::int32_t selectActivity(const std::vector<cps::CpsCardInfo::CpsActivityPs>&) override { return choose(); }
};

/// The facade on the simulator's default card, with a scripted user.
struct CardFixture : testing::Test {
    // Declared before the facade, so it is built first and destroyed after it.
    CpsSimulator simulator;
    std::shared_ptr<ScriptedUser> user = std::make_shared<ScriptedUser>();
    std::shared_ptr<cps::CpsFacade> facade = cps::CpsFactory::create(CpsSimulator::modulePath(), user);
    const support::Bytes data = support::toBytes("ordonnance");

    void useSilentProvider() {
        // The new facade is made before the old one is released, so both exist for a moment.
        facade = cps::CpsFactory::create(CpsSimulator::modulePath(), std::make_shared<cps::NoPinProvider>());
    }
    void logIn(std::string_view pin = "1234") { facade->setPin(support::Secret(pin)); }
    std::string loginFailure(std::string_view pin = "1234") {
        return failureOf([&] { logIn(pin); });
    }
    std::string readFailure() {
        return failureOf([&] { facade->readInfo(); });
    }
    std::string signFailure() {
        return failureOf([&] { facade->sign(data); });
    }
    /// One member of each logged call of a function.
    Texts logged(std::string_view function, const char* member) const {
        Texts values;
        // Texts are taken without their JSON quotes, other values as JSON writes them, such as
        // true or 3. A call that lacks the member throws.
        for (const nlohmann::json& call : simulator.calls(function))
            values.push_back(call.at(member).is_string() ? call[member].get<std::string>() : call[member].dump());
        return values;
    }
    int openSessions() {
        // Makes the module log a fresh call, whose entry carries the present number of sessions;
        // the last entry before it could be out of date.
        facade->isAvailable();
        return simulator.calls().back()["sessions"];
    }
};

} // namespace test
