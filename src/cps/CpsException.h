#pragma once

#include "cps/Errors.h"
#include "support/Error.h"

namespace cps {

/// A failure of the CPS card. During a card operation the facade answers it with a new login.
class CpsException : public support::Error {
public:
    using Error::Error;

    /// A failure that the user is told of by `userError` rather than by its own message, which is the error's text
    /// unless given.
    explicit CpsException(Errors userError, support::Origin origin = support::Origin::here())
        : CpsException(userError, std::string(textOf(userError)), origin) {}
    CpsException(Errors userError, support::Text message, support::Origin origin = support::Origin::here())
        : Error(std::move(message), origin), userError_(userError) {}
    CpsException(Errors userError, support::Text message, const std::exception& cause,
                 support::Origin origin = support::Origin::here())
        : Error(std::move(message), cause, origin), userError_(userError) {}

    /// The kind of failure that the user is told of, if it is one of cps::Errors.
    std::optional<Errors> userError() const { return userError_; }
    /// The message shown to the user before the PIN is asked again.
    support::Text userMessage() const { return userError_ ? getMessage(*userError_) : message(); }

private:
    std::optional<Errors> userError_;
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
