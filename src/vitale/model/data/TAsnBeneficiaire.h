#pragma once

#include "vitale/model/data/TAsnAMC.h"
#include "vitale/model/data/TAsnAMO.h"
#include "vitale/model/data/TAsnIdentification.h"

namespace vitale::model::data {

struct TAsnCMU {
    ORVALA_RECORD(TAsnCMU, "TAsnCMU", support::LeaveAbsentOut{});
    ORVALA_FIELDS(
        (support::Text, typeCMU),
        (support::Text, typeCMULibelle, Dictionnaire{Dictionnaire::TABLE_CMU}),
        (std::optional<TAsnPeriode>, periode));
};

/// A work accident.
struct TAsnAT {
    ORVALA_RECORD(TAsnAT, "TAsnAT", support::LeaveAbsentOut{});
    ORVALA_FIELDS(
        (support::Text, orgGestion),
        (support::Text, codeBudget),
        (support::Text, identifiant));
};

struct TAsnListeAT {
    ORVALA_RECORD(TAsnListeAT, "TAsnListeAT", support::LeaveAbsentOut{});
    ORVALA_FIELDS(
        (std::optional<TAsnAT>, at1),
        (std::optional<TAsnAT>, at2),
        (std::optional<TAsnAT>, at3));
};

/// Cover abroad, of the whole card or of one beneficiary.
struct TAsnE112 {
    ORVALA_RECORD(TAsnE112, "TAsnE112", support::LeaveAbsentOut{});
    ORVALA_FIELDS(
        (support::Text, formulaire),
        (support::Text, typeExp),
        (support::Text, article),
        (support::Text, activite),
        (support::Text, activiteLibelle, Dictionnaire{Dictionnaire::TABLE_PRJEURO}),
        (support::Text, date),
        (std::optional<TAsnPeriode>, validite));
};

/// One person entitled through the card.
struct TAsnBeneficiaire {
    ORVALA_RECORD(TAsnBeneficiaire, "TAsnBeneficiaire", support::LeaveAbsentOut{});
    ORVALA_FIELDS(
        (std::optional<TAsnIdentification>, ident),
        (std::optional<TAsnAMO>, amo),
        (std::optional<TAsnMutuelle>, mutuelle),
        (std::optional<TAsnAMC>, amc),
        (std::optional<TAsnCMU>, cmu),
        (std::optional<TAsnListeAT>, listeAt),
        (std::optional<TAsnE112>, e112));
};

} // namespace vitale::model::data
