#pragma once

#include "vitale/model/data/TAsnAMC.h"
#include "vitale/model/data/TAsnAMO.h"
#include "vitale/model/data/TAsnIdentification.h"

namespace vitale::model::data {

struct TAsnCMU {
    ORVALA_RECORD(TAsnCMU, "TAsnCMU", support::LeaveAbsentOut{});
    ORVALA_FIELD(support::Text, typeCMU);
    ORVALA_FIELD(support::Text, typeCMULibelle, Dictionnaire{Dictionnaire::TABLE_CMU});
    ORVALA_FIELD(std::optional<TAsnPeriode>, periode);
};

/// A work accident.
struct TAsnAT {
    ORVALA_RECORD(TAsnAT, "TAsnAT", support::LeaveAbsentOut{});
    ORVALA_FIELD(support::Text, orgGestion);
    ORVALA_FIELD(support::Text, codeBudget);
    ORVALA_FIELD(support::Text, identifiant);
};

struct TAsnListeAT {
    ORVALA_RECORD(TAsnListeAT, "TAsnListeAT", support::LeaveAbsentOut{});
    ORVALA_FIELD(std::optional<TAsnAT>, at1);
    ORVALA_FIELD(std::optional<TAsnAT>, at2);
    ORVALA_FIELD(std::optional<TAsnAT>, at3);
};

/// Cover abroad, of the whole card or of one beneficiary.
struct TAsnE112 {
    ORVALA_RECORD(TAsnE112, "TAsnE112", support::LeaveAbsentOut{});
    ORVALA_FIELD(support::Text, formulaire);
    ORVALA_FIELD(support::Text, typeExp);
    ORVALA_FIELD(support::Text, article);
    ORVALA_FIELD(support::Text, activite);
    ORVALA_FIELD(support::Text, activiteLibelle, Dictionnaire{Dictionnaire::TABLE_PRJEURO});
    ORVALA_FIELD(support::Text, date);
    ORVALA_FIELD(std::optional<TAsnPeriode>, validite);
};

/// One person entitled through the card.
struct TAsnBeneficiaire {
    ORVALA_RECORD(TAsnBeneficiaire, "TAsnBeneficiaire", support::LeaveAbsentOut{});
    ORVALA_FIELD(std::optional<TAsnIdentification>, ident);
    ORVALA_FIELD(std::optional<TAsnAMO>, amo);
    ORVALA_FIELD(std::optional<TAsnMutuelle>, mutuelle);
    ORVALA_FIELD(std::optional<TAsnAMC>, amc);
    ORVALA_FIELD(std::optional<TAsnCMU>, cmu);
    ORVALA_FIELD(std::optional<TAsnListeAT>, listeAt);
    ORVALA_FIELD(std::optional<TAsnE112>, e112);
};

} // namespace vitale::model::data
