#include "vitale/internal/ReturnCodes.h"

#include "support/Log.h"
#include "vitale/VitaleException.h"

namespace vitale::internal {
namespace {

using model::CodeErreur;

const support::Logger logger{"fr.dizirizadev.vitale.internal.ReturnCodes"};

} // namespace

void handleCodeRetour(std::int32_t code, model::Acknowledge& ack, support::Origin origin) {
    if (isError(code))
        throw VitaleException(code, origin);
    if (code > 100) {
        const CodeErreur& warning = CodeErreur::getError(code);
        logger.warn("warning : {}", warning.name);
        ack.codeWarnings.push_back(warning);
    }
}

void handleException(model::Acknowledge& ack, const std::exception& failure) {
    const auto* own = dynamic_cast<const VitaleException*>(&failure);
    const support::Text message = support::messageOf(failure);
    logger.error("{}{}\n{}", support::orNull(message), own ? std::to_string(own->getCodeRetour()) : "",
                 support::describe(failure));
    ack.status = model::Acknowledge::Status::KO;
    ack.error = {.codeErreur = own ? CodeErreur::getError(own->getCodeRetour()) : CodeErreur::ERR_INCONNUE,
                 .message = message,
                 .trace = support::stackOf(failure)};
}

bool isCardMissing(std::int32_t code) {
    return code == CodeErreur::ERR_TIMEOUT.code || code == CodeErreur::ERR_CARTE_INCORRECTE.code ||
           code == CodeErreur::ERR_CARTE_INCONNUE.code;
}

} // namespace vitale::internal
