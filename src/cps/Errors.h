#pragma once

#include "support/Enum.h"

#include <string>
#include <string_view>

namespace cps {

/// The last two tell that the card in use, the one whose login was accepted last, has left its reader, or that another
/// card stands there.
ORVALA_ENUM(Errors, NO_READER, NO_CARD, INIT_ERROR, PIN_ERROR, NO_PIN_ERROR, PIN_LOCKED_ERROR, CARD_REMOVED_ERROR,
            CARD_CHANGED_ERROR);

/// The text alone, as the failures that stand for the error carry it.
std::string_view textOf(Errors error);

/// "[NO_CARD] Veuillez insérer une carte.": the form in which an error travels to the PIN provider.
std::string getMessage(Errors error);

} // namespace cps
