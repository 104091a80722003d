#pragma once

#include "support/Error.h"

namespace cps {

/// A failure of the CPS card. During a card operation the facade answers it with a new login.
class CpsException : public support::Error {
public:
    using Error::Error;
};

/// Raised by a PIN provider to end the re-login; it reaches the caller of the card operation unchanged.
class GiveUpException : public CpsException {
protected:
    using CpsException::CpsException;
};

/// The user cancelled the PIN window.
class CancelException : public GiveUpException {
public:
    explicit CancelException(support::Origin origin = support::Origin::here())
        : GiveUpException("Opération abandonnée", origin) {}
};

} // namespace cps
