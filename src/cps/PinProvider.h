#pragma once

#include "cps/Errors.h"
#include "cps/model/CpsCardInfo.h"
#include "support/Secret.h"

#include <cstdint>
#include <functional>

namespace cps {

class CpsFacade;

/// What the facade asks of the user, on the thread that runs the card operation. Each attempt of a re-login calls
/// `registerCps`, `showError` and `getPin` in that order; raising a GiveUpException ends the attempts.
class PinProvider {
public:
    class WithSelectActivity;
    class WithActions;

    virtual ~PinProvider() = default;

    /// May block until the user answers. Nothing means that there is nobody to ask; an empty PIN, that the user typed
    /// none.
    virtual std::optional<support::Secret> getPin() = 0;
    /// The facade may be kept and called back for its readers; it owns the provider.
    virtual void registerCps(CpsFacade&) {}
    /// What went wrong: one of cps::Errors with its text form, or no kind and the message of a failure. Decisions
    /// go by the kind; the message is for the user.
    virtual void showError(std::optional<Errors> kind, const support::Text& message) = 0;

    /// True for a provider that offers the choice of an activity: a WithSelectActivity.
    virtual bool canSelectActivity() const { return false; }
    /// The index of the activity chosen, or -1 when the user gave up. Asked only when canSelectActivity().
    virtual std::int32_t selectActivity(const std::vector<CpsCardInfo::CpsActivityPs>&) { return -1; }
    /// From any thread. The questions of `session` and of the sessions before it (support::questionSession()) are
    /// given up as the user would give them up, the one that waits and every later one: who asked can no longer be
    /// answered. Those of a later session, or of none, are not touched.
    virtual void withdrawQuestions(std::uint64_t /*session*/) {}
};

class PinProvider::WithSelectActivity : public virtual PinProvider {
public:
    bool canSelectActivity() const final { return true; }
    std::int32_t selectActivity(const std::vector<CpsCardInfo::CpsActivityPs>& activities) override = 0;
};

class PinProvider::WithActions : public virtual PinProvider {
public:
    /// Adds an item to the provider's own menu.
    virtual void addAction(const std::string& name, std::function<void()> action) = 0;
};

} // namespace cps
