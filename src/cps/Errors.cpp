/*
 * Gives each error kind its French text, partly taken from support::cardMessages, and builds the
 * form that puts the enumerator's name in brackets before it.
 */
#include "cps/Errors.h"

#include "support/CardMessages.h"

#include <fmt/core.h>

namespace cps {

std::string_view textOf(Errors error) {
    namespace shared = support::cardMessages;
    switch (error) {
    case Errors::NO_READER:
        return shared::NO_READER;
    case Errors::NO_CARD:
        return shared::NO_CARD;
    case Errors::INIT_ERROR:
        return shared::INIT_ERROR;
    case Errors::PIN_ERROR:
        return shared::PIN_ERROR;
    case Errors::NO_PIN_ERROR:
        return shared::NO_PIN_ERROR;
    case Errors::PIN_LOCKED_ERROR:
        return "Carte vérrouillée.";
    case Errors::CARD_REMOVED_ERROR:
        return "La carte CPS en cours d'utilisation a été retirée de son lecteur.";
    case Errors::CARD_CHANGED_ERROR:
        return "Une autre carte a pris la place de la carte CPS en cours d'utilisation.";
    }
    // Reached only by a value outside the enumeration. With no default case above, a compiler can
    // warn of an enumerator that has no text.
    return {};
}

std::string getMessage(Errors error) {
    return fmt::format("[{}] {}", support::enumName(error), textOf(error));
}

} // namespace cps
