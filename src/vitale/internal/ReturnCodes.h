#pragma once

#include "vitale/DialogProvider.h"
#include "vitale/model/Acknowledge.h"

#include <functional>

namespace vitale::internal {

/// What a library call that answers a code means; each code of the table has its own (CodeErreur.def).
enum class CodeKind {
    /// Success, or a code that means nothing to the agent.
    IGNORED,
    FAILURE,
    WARNING,
    /// At an insertion, the user has to put the right card in.
    CARD_MISSING,
    /// The library no longer knows the session: an insertion starts the sessions anew.
    SESSION_LOST,
    /// The card does not answer: the CPS insertion starts the sessions anew.
    CARD_MUTE,
    /// The CPS card of the session has left its reader, or another stands there: the CPS insertion starts the
    /// sessions anew, since the session belongs to the card that has gone.
    CPS_CHANGED,
    /// The one reader's session is open already, which in flip-flop mode serves both cards.
    SESSION_OPEN,
    /// The CPS card refused the PIN.
    WRONG_PIN,
    /// The CPS card is blocked.
    CARD_BLOCKED,
};

/// The kind of the first entry with that code. A code that the table lacks is a failure from 1 to 99, a warning
/// from 101, and ignored otherwise.
CodeKind kindOf(std::int32_t code);

/// Every kind but IGNORED and WARNING: handleCodeRetour throws for it.
constexpr bool isFailure(CodeKind kind) {
    return kind != CodeKind::IGNORED && kind != CodeKind::WARNING;
}

/// Failures throw VitaleException; warnings are recorded; anything else is ignored.
void handleCodeRetour(std::int32_t code, model::Acknowledge& ack, support::Origin origin = support::Origin::here());

/// Logs the failure and makes it the acknowledgement's outcome.
void handleException(model::Acknowledge& ack, const std::exception& failure);

/// Makes an insertion call until the card is there. While it is missing the user is asked to put it in, as often as
/// it takes; when the session is lost, or the CPS card does not answer or was changed, `restart` starts the sessions
/// anew (and throws once it has done so too often). Any other code goes to handleCodeRetour.
void awaitCard(model::CardType card, DialogProvider& dialogs, model::Acknowledge& ack,
               const std::function<std::int32_t()>& introduce, const std::function<void()>& restart,
               support::Origin origin = support::Origin::here());

} // namespace vitale::internal
