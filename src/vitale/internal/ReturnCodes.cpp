#include "vitale/internal/ReturnCodes.h"

#include "support/Log.h"
#include "vitale/VitaleException.h"

namespace vitale::internal {
namespace {

using model::CodeErreur;

const support::Logger logger{"fr.dizirizadev.vitale.internal.ReturnCodes"};

/// The kind of each entry of CodeErreur::values(), in its order.
constexpr CodeKind KINDS[] = {
#define CODE_ERREUR(name, code, kind, label) CodeKind::kind,
#include "vitale/model/CodeErreur.def"
#undef CODE_ERREUR
};

} // namespace

CodeKind kindOf(std::int32_t code) {
    if (const CodeErreur* const entry = CodeErreur::find(code))
        return KINDS[entry - CodeErreur::values().data()];
    return code > 0 && code < 100 ? CodeKind::FAILURE : code > 100 ? CodeKind::WARNING : CodeKind::IGNORED;
}

void handleCodeRetour(std::int32_t code, model::Acknowledge& ack, support::Origin origin) {
    const CodeKind kind = kindOf(code);
    if (isFailure(kind))
        throw VitaleException(code, origin);
    if (kind == CodeKind::WARNING) {
        const CodeErreur& warning = CodeErreur::getError(code);
        logger.warn("warning : {}", warning.name);
        ack.codeWarnings.push_back(warning);
    }
}

void handleException(model::Acknowledge& ack, const std::exception& failure) {
    const auto* own = dynamic_cast<const VitaleException*>(&failure);
    const support::Text message = support::messageOf(failure);
    if (own)
        logger.error("[{}] {}", own->getCodeRetour(), support::describe(failure));
    else
        logger.error("{}", support::describe(failure));
    ack.status = model::Acknowledge::Status::KO;
    ack.error = {.codeErreur = own ? CodeErreur::getError(own->getCodeRetour()) : CodeErreur::ERR_INCONNUE,
                 .message = message,
                 .trace = support::stackOf(failure)};
}

void awaitCard(model::CardType card, DialogProvider& dialogs, model::Acknowledge& ack,
               const std::function<std::int32_t()>& introduce, const std::function<void()>& restart,
               support::Origin origin) {
    const bool cps = card == model::CardType::CPS;
    for (;;) {
        const std::int32_t code = introduce();
        const CodeKind kind = kindOf(code);
        if (kind == CodeKind::CARD_MISSING) {
            if (!dialogs.waitUserAction(cps ? "Veuillez insérer votre carte CPS dans le lecteur"
                                            : "Veuillez insérer votre carte Vitale dans le lecteur",
                                        card))
                throw VitaleException(cps ? "Carte CPS non insérée" : "Carte vitale non insérée",
                                      CodeErreur::ERR_CARTE_ABSENTE, origin);
        } else if (kind == CodeKind::SESSION_LOST ||
                   (cps && (kind == CodeKind::CARD_MUTE || kind == CodeKind::CPS_CHANGED))) {
            restart();
        } else {
            handleCodeRetour(code, ack, origin);
            return;
        }
    }
}

} // namespace vitale::internal
