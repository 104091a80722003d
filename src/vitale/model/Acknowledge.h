#pragma once

#include "support/Error.h"
#include "vitale/model/CardCpsInfo.h"
#include "vitale/model/CardReaderInfo.h"
#include "vitale/model/CodeErreur.h"
#include "vitale/model/data/TAsnDonneesVitale.h"

namespace vitale::model {

struct CardVitaleInfo {
    ORVALA_RECORD(CardVitaleInfo, "CardVitaleInfo");
    ORVALA_FIELD(std::optional<model::data::TAsnDonneesVitale>, data);
};

/// The outcome of a reader listing or of a read. After a failure it keeps what was gathered before it.
struct Acknowledge {
    ORVALA_NESTED_ENUM(Status, OK, KO);

    struct Error {
        ORVALA_RECORD(Error, "Acknowledge.Error");
        ORVALA_FIELD(CodeErreur, codeErreur);
        ORVALA_FIELD(support::Text, message);
        ORVALA_FIELD(std::vector<support::StackFrame>, trace);
    };

    ORVALA_RECORD(Acknowledge, "Acknowledge");
    ORVALA_FIELD(std::vector<CodeErreur>, codeWarnings);
    ORVALA_FIELD(std::optional<Error>, error);
    ORVALA_FIELD(Status, status);
    ORVALA_FIELD(std::optional<CardVitaleInfo>, cardVitale);
    ORVALA_FIELD(std::optional<std::int32_t>, beneficiaireSelected);
    ORVALA_FIELD(std::optional<CardCpsInfo>, cardCps);
    ORVALA_FIELD(std::optional<std::vector<CardReaderInfo>>, cardReaders);
};

} // namespace vitale::model
