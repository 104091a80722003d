#pragma once

#include "support/Error.h"

namespace agent {

/// What the backend learns of a failure.
struct OrxAgentError {
    ORVALA_RECORD(OrxAgentError, "OrxAgentError");
    ORVALA_FIELDS(
        (support::Text, message),
        (support::Text, sessionId),
        (std::vector<support::StackFrame>, stack));

    static OrxAgentError from(const std::exception& failure, const std::string& sessionId) {
        return {.message = support::messageOf(failure), .sessionId = sessionId, .stack = support::stackOf(failure)};
    }
};

} // namespace agent
