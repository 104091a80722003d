#pragma once

#include "vitale/model/Acknowledge.h"

namespace vitale::internal {

constexpr bool isError(std::int32_t code) {
    return code > 0 && code < 100;
}

/// Errors throw VitaleException; 101 and above are recorded as warnings; anything else is ignored.
void handleCodeRetour(std::int32_t code, model::Acknowledge& ack, support::Origin origin = support::Origin::here());

/// Logs the failure and makes it the acknowledgement's outcome.
void handleException(model::Acknowledge& ack, const std::exception& failure);

/// Whether an insertion call says that the user has to put the right card in.
bool isCardMissing(std::int32_t code);

} // namespace vitale::internal
