/*
 * Stands in for the PIN window when nobody is there: it answers every PIN request with nothing,
 * and showError throws for a missing or wrong PIN, an absent card or a locked one, which ends the
 * command in progress.
 */
#include "cps/providers/NoPinProvider.h"

#include "cps/Errors.h"
#include "cps/internal/SilentExceptions.h"
#include "support/Log.h"

namespace cps {
namespace {

const support::Logger logger{"fr.dizirizadev.cps.providers.NoPinProvider"};

} // namespace

NoPinProvider::NoPinProvider() {
    logger.debug("noPinProvider");
}

std::optional<support::Secret> NoPinProvider::getPin() {
    logger.debug("getPin() : null");
    return std::nullopt;
}

void NoPinProvider::showError(std::optional<Errors> kind, const support::Text& message) {
    logger.debug("showError() : {}", support::orNull(message));
    // A message without a kind is no failure, so it is only logged.
    if (!kind)
        return;
    // There is no default branch: a kind that is not listed would return silently, like the last
    // group.
    switch (*kind) {
    case Errors::NO_PIN_ERROR:
        throw NoPinException();
    case Errors::PIN_ERROR:
        throw BadPinException();
    case Errors::NO_CARD:
        throw NoCardAvailableException();
    case Errors::PIN_LOCKED_ERROR:
        throw PinLockedException();
    // Nobody here can put the card in use back: the facade ends the command with it.
    case Errors::CARD_REMOVED_ERROR:
    case Errors::CARD_CHANGED_ERROR:
    case Errors::NO_READER:
    case Errors::INIT_ERROR:
        return;
    }
}

} // namespace cps
