#pragma once

#include "support/PinRule.h"

namespace vitale {

/// The Vitale side's configuration of the one PIN rule, which every way by which a PIN for the CPS check comes asks:
/// the backend's login, the window, the console and the check itself. The reader library tells nothing of the lengths
/// that the card takes, so the bounds are the same for every card.
inline constexpr support::PinRule PIN_RULE{4, 16};

/// The answer to a PIN that is not given, or is empty.
inline constexpr std::string_view NO_PIN = "Code pin non renseigné";

/// Why the PIN cannot be presented, in words for the user; nothing when it can.
inline std::optional<std::string> pinRefusal(std::string_view pin) {
    return PIN_RULE.refusal(pin, NO_PIN);
}

} // namespace vitale
