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
    ORVALA_FIELD(support::Text, agentSessionId);
    ORVALA_FIELD(std::optional<std::vector<cps::model::CardReaderInfo>>, cardReaderInfos);
    ORVALA_FIELD(std::optional<cps::CpsCardInfo>, cpsCardInfo);
    ORVALA_FIELD(std::optional<vitale::model::Acknowledge>, vitaleInfo);
    ORVALA_FIELD(std::optional<vitale::model::InformationAPI>, vitaleInformationsApi);
    ORVALA_FIELD(std::optional<bool>, booleanValue);
    ORVALA_FIELD(support::Text, stringValue);
    ORVALA_FIELD(std::optional<support::Bytes>, byteArrayValue);
    ORVALA_FIELD(std::optional<OrxAgentError>, error);
};

} // namespace agent
