#pragma once

#include "vitale/model/data/TAsnBeneficiaire.h"

namespace vitale::model::data {

struct TAsnInfosTechniques {
    ORVALA_RECORD(TAsnInfosTechniques, "TAsnInfosTechniques", support::LeaveAbsentOut{});
    ORVALA_FIELD(support::Text, finValidite);
    ORVALA_FIELD(support::Text, numSerie);
    ORVALA_FIELD(support::Text, accesCompl);
    ORVALA_FIELD(bool, carteDeTest);
};

/// The root of the card data. Throughout the tree, a member's name is also its XML element and its JSON key.
struct TAsnDonneesVitale {
    ORVALA_RECORD(TAsnDonneesVitale, "TAsnDonneesVitale", support::LeaveAbsentOut{});
    ORVALA_FIELD(std::optional<std::vector<TAsnBeneficiaire>>, listeBenef);
    ORVALA_FIELD(std::optional<TAsnE112>, e112);
    ORVALA_FIELD(std::optional<TAsnInfosTechniques>, tech);
};

} // namespace vitale::model::data
