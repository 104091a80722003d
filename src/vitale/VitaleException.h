#pragma once

#include "support/Error.h"
#include "vitale/model/CodeErreur.h"

namespace vitale {

/// A failure of the Vitale side, with a return code of the reader library or of CodeErreur.
class VitaleException : public support::Error {
public:
    /// The message is "label (Erreur : code)".
    explicit VitaleException(const model::CodeErreur& entry, support::Origin origin = support::Origin::here());
    /// As from the code's entry: a code that the table lacks becomes that of ERR_INCONNUE.
    explicit VitaleException(std::int32_t code, support::Origin origin = support::Origin::here());
    VitaleException(std::string message, std::int32_t code, support::Origin origin = support::Origin::here());
    VitaleException(std::string message, const model::CodeErreur& entry,
                    support::Origin origin = support::Origin::here());
    VitaleException(std::string message, const std::exception& cause, support::Origin origin = support::Origin::here());

    std::int32_t getCodeRetour() const { return codeRetour_; }

private:
    std::int32_t codeRetour_ = model::CodeErreur::ERR_INCONNUE.code;
};

} // namespace vitale
