#pragma once

#include "cps/CpsOperationProviderSpi.h"
#include "support/Record.h"

namespace agent {

/// One command of the backend, or the agent's opening message.
struct OrxAgentRequest {
    // The backend may send a command by its position: never reorder.
    ORVALA_NESTED_ENUM(Command, CPS_CERTIFICATE, CPS_CLOSE, CPS_IS_AVAILABLE, CPS_IS_LOGGED, CPS_LOGIN, CPS_READ,
                       CPS_READERS, CPS_SIGN, CPS_SIGN_PDF, VITALE_CLOSE, VITALE_INFORMATIONS_API, VITALE_LOGIN,
                       VITALE_READERS, VITALE_READ, VITALE_READ_DONNEES_IDENTIFICATIONS, VITALE_READ_WITHOUT_CPS);

    ORVALA_RECORD(OrxAgentRequest, "OrxAgentRequest");
    ORVALA_FIELDS(
        (support::Text, agentSessionId),
        (std::optional<Command>, command),
        (std::optional<support::Secret>, pin),
        (std::optional<std::int64_t>, readerId),
        (std::optional<cps::IgcZuzerAlias>, alias),
        (support::Text, location),
        (support::Text, reason),
        (std::optional<support::Bytes>, content),
        (std::optional<cps::CpsOperationProviderSpi::SupportedAlgorithm>, algorithm),
        (std::optional<bool>, selectBeneficiaire),
        (std::optional<bool>, selectActivity));

    /// Unknown members are ignored. Throws OrxAgentException, whose message quotes nothing of the body: it may hold
    /// a PIN.
    static OrxAgentRequest fromJson(std::string_view body);
};

} // namespace agent
