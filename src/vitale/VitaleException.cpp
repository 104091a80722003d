/*
 * The constructors that take a code or an entry delegate down to the one that stores the code in
 * `codeRetour_`, so the code and the message built from it agree.
 */
#include "vitale/VitaleException.h"

#include <fmt/core.h>

namespace vitale {

using model::CodeErreur;
using support::Origin;

VitaleException::VitaleException(const CodeErreur& entry, Origin origin)
    : VitaleException(fmt::format("{} (Erreur : {})", entry.label, entry.code), entry, origin) {}

VitaleException::VitaleException(std::int32_t code, Origin origin)
    : VitaleException(CodeErreur::getError(code), origin) {}

VitaleException::VitaleException(std::string message, std::int32_t code, Origin origin)
    : Error(std::move(message), origin), codeRetour_(code) {}

VitaleException::VitaleException(std::string message, const CodeErreur& entry, Origin origin)
    : VitaleException(std::move(message), entry.code, origin) {}

// No code comes with a cause, so `codeRetour_` keeps its default, that of ERR_INCONNUE.
VitaleException::VitaleException(std::string message, const std::exception& cause, Origin origin)
    : Error(std::move(message), cause, origin) {}

} // namespace vitale
