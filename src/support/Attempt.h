#pragma once

#include "support/Error.h"
#include "support/Log.h"

namespace support {

/// How `attempt` logs the failure that it keeps in.
struct FailureLog {
    LogLevel level = LogLevel::Error;
    /// Written just before the failure.
    std::string_view heading = {};
    /// The failure's causes and where it was raised after its message, or its message alone.
    bool inFull = true;
};

/// Runs `action` and logs its failure instead of letting it out. False when it failed.
template <class Action>
bool attempt(const Logger& logger, Action action, const FailureLog& log = {}) {
    try {
        action();
        return true;
    } catch (const std::exception& failure) {
        logger.log(log.level, "{}{}", log.heading, log.inFull ? describe(failure) : orNull(messageOf(failure)));
        return false;
    }
}

} // namespace support
