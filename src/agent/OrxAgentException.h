/*
 * The agent's exceptions, which add no state to support::Error. BadRequest derives from the
 * general type, so its handler must come before one for OrxAgentException.
 */
#pragma once

#include "support/Error.h"

namespace agent {

class OrxAgentException : public support::Error {
public:
    class BadRequest;

    explicit OrxAgentException(support::Text message, support::Origin origin = support::Origin::here())
        : Error(std::move(message), origin) {}
    OrxAgentException(support::Text message, const std::exception& cause,
                      support::Origin origin = support::Origin::here())
        : Error(std::move(message), cause, origin) {}
};

/// A request lacks a member that its command requires.
class OrxAgentException::BadRequest : public OrxAgentException {
public:
    // Hands its origin on: the base's default would be taken here, not where this exception is
    // made.
    explicit BadRequest(std::string message, support::Origin origin = support::Origin::here())
        : OrxAgentException(std::move(message), origin) {}
};

} // namespace agent
