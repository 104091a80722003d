#pragma once

#include "support/PinRule.h"

namespace vitale {

/// What a PIN for the CPS check may be, whichever way it comes: the backend's login, the window or the console. The
/// reader library tells nothing of the lengths that the card takes, so the bounds are the same for every card. A PIN
/// that breaks the rule never reaches the card, which would only count it as a wrong one.
inline constexpr std::size_t PIN_MIN_LENGTH = 4;
inline constexpr std::size_t PIN_MAX_LENGTH = 16;
inline const support::PinRule PIN_RULE(PIN_MIN_LENGTH, PIN_MAX_LENGTH);

/// The answer to a PIN that is not given, or is empty.
inline constexpr std::string_view NO_PIN = "Code pin non renseigné";

/// Why the PIN cannot be presented, in words for the user; nothing when it can.
inline std::optional<std::string> pinRefusal(std::string_view pin) {
    return pin.empty() ? std::optional<std::string>(NO_PIN) : PIN_RULE.refusal(pin);
}

} // namespace vitale
