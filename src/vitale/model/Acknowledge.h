#pragma once

#include "support/Error.h"
#include "vitale/model/CardCpsInfo.h"
#include "vitale/model/CardReaderInfo.h"
#include "vitale/model/CodeErreur.h"
#include "vitale/model/data/TAsnDonneesVitale.h"

namespace vitale::model {

struct CardVitaleInfo {
    ORVALA_RECORD(CardVitaleInfo, "CardVitaleInfo");
    ORVALA_FIELDS((std::optional<model::data::TAsnDonneesVitale>, data));
};

/// The outcome of a reader listing or of a read. After a failure it keeps what was gathered before it.
struct Acknowledge {
    ORVALA_NESTED_ENUM(Status, OK, KO);

    struct Error {
        ORVALA_RECORD(Error, "Acknowledge.Error");
        ORVALA_FIELDS(
            (CodeErreur, codeErreur),
            (support::Text, message),
            (std::vector<support::StackFrame>, trace));
    };

    ORVALA_RECORD(Acknowledge, "Acknowledge");
    ORVALA_FIELDS(
        (std::vector<CodeErreur>, codeWarnings),
        (std::optional<Error>, error),
        (Status, status),
        (std::optional<CardVitaleInfo>, cardVitale),
        (std::optional<std::int32_t>, beneficiaireSelected),
        (std::optional<CardCpsInfo>, cardCps),
        (std::optional<std::vector<CardReaderInfo>>, cardReaders));
};

} // namespace vitale::model
