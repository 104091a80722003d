#pragma once

#include "support/Error.h"
#include "support/Log.h"

namespace support {

/// Runs `action` and logs its failure as an error instead of letting it out. False when it failed.
template <class Action>
bool attempt(const Logger& logger, Action action) {
    try {
        action();
        return true;
    } catch (const std::exception& failure) {
        logger.error("{}", describe(failure));
        return false;
    }
}

} // namespace support
