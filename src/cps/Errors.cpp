#include "cps/Errors.h"

#include <fmt/core.h>

namespace cps {
namespace {

std::string_view textOf(Errors error) {
    switch (error) {
    case Errors::NO_READER:
        return "Veuillez brancher un lecteur de carte et insérer une carte.";
    case Errors::NO_CARD:
        return "Veuillez insérer une carte.";
    case Errors::INIT_ERROR:
        return "Erreur, relancez le programme avec un lecteur branché et configuré.";
    case Errors::PIN_ERROR:
        return "Code pin incorrect.";
    case Errors::NO_PIN_ERROR:
        return "Veuillez saisir un code pin.";
    case Errors::PIN_LOCKED_ERROR:
        return "Carte vérrouillée.";
    }
    return {};
}

} // namespace

std::string getMessage(Errors error) {
    return fmt::format("[{}] {}", support::enumName(error), textOf(error));
}

} // namespace cps
