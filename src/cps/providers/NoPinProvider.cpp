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

void NoPinProvider::showError(const support::Text& message) {
    logger.debug("showError() : {}", support::orNull(message));
    const auto names = [&](Errors error) { return message && support::contains(*message, support::enumName(error)); };

    // First, because its name contains PIN_ERROR.
    if (names(Errors::NO_PIN_ERROR))
        throw NoPinException();
    if (names(Errors::PIN_ERROR))
        throw BadPinException();
    if (names(Errors::NO_CARD))
        throw NoCardAvailableException();
    if (names(Errors::PIN_LOCKED_ERROR))
        throw PinLockedException();
}

} // namespace cps
