#pragma once

#include "vitale/internal/CardSessions.h"
#include "vitale/internal/WrappedPinProvider.h"

#include <map>
#include <set>

namespace vitale::internal {

/// Waits for the CPS card and presents its PIN. Three wrong PINs block a card, so nothing that a card refused is ever
/// presented again unless the user, or the backend, gives it again.
class CpsCheck {
public:
    CpsCheck(JNApiLec& api, const CardSessions& sessions, WrappedPinProvider& pins)
        : api_(api), sessions_(sessions), pins_(pins) {}

    /// The card's record, without its label. `restart` starts the sessions anew, or throws.
    model::CardCpsInfo run(model::Acknowledge& ack, const std::function<void()>& restart);
    /// What a call with the CPS session answered, for the signs that the card has left its reader.
    void notice(std::int32_t code, std::int32_t state = 0);

private:
    model::CardCpsInfo waitForCard(model::Acknowledge& ack, const std::function<void()>& restart);
    void checkPin(model::Acknowledge& ack, model::CardCpsInfo& card);
    support::Secret askPin(const support::Text& message, const Holder& holder);

    JNApiLec& api_;
    const CardSessions& sessions_;
    WrappedPinProvider& pins_;
    /// By holder, the tries left after a refused PIN.
    std::map<Holder, std::int32_t> codesFaux_;
    /// The holders whose card took the placeholder for a wrong PIN.
    std::set<Holder> placeholderRefused_;
};

} // namespace vitale::internal
