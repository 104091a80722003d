#pragma once

#include "vitale/model/data/TAsnPeriode.h"

namespace vitale::model::data {

/// The services of a complementary cover.
struct TAsnServices {
    ORVALA_RECORD(TAsnServices, "TAsnServices", support::LeaveAbsentOut{});
    ORVALA_FIELDS(
        (support::Text, typeService),
        (support::Text, typeServiceLibelle, Dictionnaire{Dictionnaire::TABLE_SERVMUTAMC}),
        (support::Text, servicesAssocies));
};

/// The complementary cover.
struct TAsnAMC {
    ORVALA_RECORD(TAsnAMC, "TAsnAMC", support::LeaveAbsentOut{});
    ORVALA_FIELDS(
        (support::Text, numComplB2),
        (support::Text, numComplEDI),
        (support::Text, numAdherent),
        (support::Text, indicTraitement),
        (support::Text, indicTraitementLibelle, Dictionnaire{Dictionnaire::TABLE_INDICAMC}),
        (std::optional<TAsnPeriode>, validiteDonnees),
        (support::Text, codeRoutageFlux),
        (support::Text, codeRoutageFluxLibelle, Dictionnaire{Dictionnaire::TABLE_CODEROUT}),
        (support::Text, identHote),
        (support::Text, nomDomaine),
        (support::Text, codeSTS),
        (support::Text, codeSTSLibelle, Dictionnaire{Dictionnaire::TABLE_STS}),
        (std::optional<TAsnServices>, services),
        (support::Text, donneesCompl));
};

/// The mutual-insurance cover.
struct TAsnMutuelle {
    ORVALA_RECORD(TAsnMutuelle, "TAsnMutuelle", support::LeaveAbsentOut{});
    ORVALA_FIELDS(
        (std::optional<std::vector<std::string>>, listeTypeContrat),
        (support::Text, numIdent),
        (std::optional<TAsnServices>, services),
        (std::optional<std::vector<TAsnPeriode>>, listePeriodes),
        (support::Text, indicTraitement),
        (support::Text, indicTraitementLibelle, Dictionnaire{Dictionnaire::TABLE_INDICMUT}),
        (support::Text, codeSTS),
        (support::Text, codeSTSLibelle, Dictionnaire{Dictionnaire::TABLE_STS}),
        (support::Text, donneesCompl));
};

} // namespace vitale::model::data
