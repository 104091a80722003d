#pragma once

#include "agent/model/OrxAgentError.h"
#include "cps/model/CardReaderInfo.h"
#include "cps/model/CpsCardInfo.h"
#include "vitale/model/Acknowledge.h"
#include "vitale/model/InformationAPI.h"

namespace agent {

/// The reply to one command: the session id and at most one other member.
struct OrxAgentResponse {
    ORVALA_RECORD(OrxAgentResponse, "OrxAgentResponse");
    ORVALA_FIELDS(
        (support::Text, agentSessionId),
        (std::optional<std::vector<cps::model::CardReaderInfo>>, cardReaderInfos),
        (std::optional<cps::CpsCardInfo>, cpsCardInfo),
        (std::optional<vitale::model::Acknowledge>, vitaleInfo),
        (std::optional<vitale::model::InformationAPI>, vitaleInformationsApi),
        (std::optional<bool>, booleanValue),
        (support::Text, stringValue),
        (std::optional<support::Bytes>, byteArrayValue),
        (std::optional<OrxAgentError>, error));
};

} // namespace agent
