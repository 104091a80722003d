#pragma once

#include "cps/CpsException.h"

/// The failures of the PKCS#11 session. Their messages reach the backend, spelling included; those that carry one of
/// `cps::Errors` are shown to the user by it.
namespace cps::XipkiCpsExceptions {

using support::Origin;

struct BadPin : CpsException {
    explicit BadPin(Origin origin = Origin::here())
        : CpsException(Errors::PIN_ERROR, "Erreur de saisie du code PIN", origin) {}
};

/// There was no PIN to present; the card was not asked, so no try is lost.
struct NoPin : CpsException {
    explicit NoPin(Origin origin = Origin::here()) : CpsException(Errors::NO_PIN_ERROR, origin) {}
};

struct PinLocked : CpsException {
    explicit PinLocked(Origin origin = Origin::here()) : CpsException(Errors::PIN_LOCKED_ERROR, origin) {}
};

/// Another card stands where the card in use was; what was asked of the card in use is not asked of it.
struct CardChanged : CpsException {
    explicit CardChanged(Origin origin = Origin::here()) : CpsException(Errors::CARD_CHANGED_ERROR, origin) {}
    explicit CardChanged(const std::exception& cause, Origin origin = Origin::here())
        : CpsException(Errors::CARD_CHANGED_ERROR, std::string(textOf(Errors::CARD_CHANGED_ERROR)), cause, origin) {}
};

/// The card in use has left its reader; no other card is taken for it.
struct CardRemoved : CpsException {
    explicit CardRemoved(const std::exception& cause, Origin origin = Origin::here())
        : CpsException(Errors::CARD_REMOVED_ERROR, std::string(textOf(Errors::CARD_REMOVED_ERROR)), cause, origin) {}
    explicit CardRemoved(Origin origin = Origin::here()) : CpsException(Errors::CARD_REMOVED_ERROR, origin) {}
};

struct CardNotFound : CpsException {
    explicit CardNotFound(Origin origin = Origin::here())
        : CpsException(Errors::NO_CARD, "Pas de carte disponible.", origin) {}
};

struct SessionClosed : CpsException {
    explicit SessionClosed(Origin origin = Origin::here()) : CpsException("Aucune session CPx ouverte", origin) {}
};

struct ModuleNotFound : CpsException {
    ModuleNotFound(const std::string& path, const std::exception& cause, Origin origin = Origin::here())
        : CpsException("Erreur lors du chargement du module " + path + ".", cause, origin) {}
};

struct ReaderNotFound : CpsException {
    static constexpr const char* MESSAGE = "Erreur lors de la recheche de lecteur.";

    explicit ReaderNotFound(Origin origin = Origin::here()) : CpsException(Errors::NO_READER, MESSAGE, origin) {}
    explicit ReaderNotFound(const std::exception& cause, Origin origin = Origin::here())
        : CpsException(Errors::NO_READER, MESSAGE, cause, origin) {}
};

struct ReadError : CpsException {
    using CpsException::CpsException;
    explicit ReadError(const std::exception& cause, Origin origin = Origin::here())
        : CpsException("Erreur de lecture CPx", cause, origin) {}
};

struct SessionError : CpsException {
    using CpsException::CpsException;
};

struct SignError : CpsException {
    using CpsException::CpsException;
};

} // namespace cps::XipkiCpsExceptions
