/*
 * Typed failures for a session with nobody to ask, thrown by NoPinProvider::showError. Each fixes
 * its own message, and the shared base GiveUpException lets a caller catch them together or tell
 * them apart by type.
 */
#pragma once

// How the silent PIN provider gives up.

#include "cps/CpsException.h"

namespace cps {

class NoPinException : public GiveUpException {
public:
    // A default argument is evaluated at each construction, so every throw gets an origin of its
    // own.
    explicit NoPinException(support::Origin origin = support::Origin::here())
        : GiveUpException("No pin provided", origin) {}
};

class BadPinException : public GiveUpException {
public:
    explicit BadPinException(support::Origin origin = support::Origin::here())
        : GiveUpException("Incorrect pin provided", origin) {}
};

class NoCardAvailableException : public GiveUpException {
public:
    explicit NoCardAvailableException(support::Origin origin = support::Origin::here())
        : GiveUpException("No card available", origin) {}
};

class PinLockedException : public GiveUpException {
public:
    explicit PinLockedException(support::Origin origin = support::Origin::here())
        : GiveUpException("CPS card is pin locked", origin) {}
};

} // namespace cps
