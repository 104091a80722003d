#pragma once

#include "vitale/model/data/TAsnPeriode.h"

namespace vitale::model::data {

/// The services of a complementary cover.
struct TAsnServices {
    ORVALA_RECORD(TAsnServices, "TAsnServices", support::LeaveAbsentOut{});
    ORVALA_FIELD(support::Text, typeService);
    ORVALA_FIELD(support::Text, typeServiceLibelle, Dictionnaire{Dictionnaire::TABLE_SERVMUTAMC});
    ORVALA_FIELD(support::Text, servicesAssocies);
};

/// The complementary cover.
struct TAsnAMC {
    ORVALA_RECORD(TAsnAMC, "TAsnAMC", support::LeaveAbsentOut{});
    ORVALA_FIELD(support::Text, numComplB2);
    ORVALA_FIELD(support::Text, numComplEDI);
    ORVALA_FIELD(support::Text, numAdherent);
    ORVALA_FIELD(support::Text, indicTraitement);
    ORVALA_FIELD(support::Text, indicTraitementLibelle, Dictionnaire{Dictionnaire::TABLE_INDICAMC});
    ORVALA_FIELD(std::optional<TAsnPeriode>, validiteDonnees);
    ORVALA_FIELD(support::Text, codeRoutageFlux);
    ORVALA_FIELD(support::Text, codeRoutageFluxLibelle, Dictionnaire{Dictionnaire::TABLE_CODEROUT});
    ORVALA_FIELD(support::Text, identHote);
    ORVALA_FIELD(support::Text, nomDomaine);
    ORVALA_FIELD(support::Text, codeSTS);
    ORVALA_FIELD(support::Text, codeSTSLibelle, Dictionnaire{Dictionnaire::TABLE_STS});
    ORVALA_FIELD(std::optional<TAsnServices>, services);
    ORVALA_FIELD(support::Text, donneesCompl);
};

/// The mutual-insurance cover.
struct TAsnMutuelle {
    ORVALA_RECORD(TAsnMutuelle, "TAsnMutuelle", support::LeaveAbsentOut{});
    ORVALA_FIELD(std::optional<std::vector<std::string>>, listeTypeContrat);
    ORVALA_FIELD(support::Text, numIdent);
    ORVALA_FIELD(std::optional<TAsnServices>, services);
    ORVALA_FIELD(std::optional<std::vector<TAsnPeriode>>, listePeriodes);
    ORVALA_FIELD(support::Text, indicTraitement);
    ORVALA_FIELD(support::Text, indicTraitementLibelle, Dictionnaire{Dictionnaire::TABLE_INDICMUT});
    ORVALA_FIELD(support::Text, codeSTS);
    ORVALA_FIELD(support::Text, codeSTSLibelle, Dictionnaire{Dictionnaire::TABLE_STS});
    ORVALA_FIELD(support::Text, donneesCompl);
};

} // namespace vitale::model::data
