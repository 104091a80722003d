#pragma once

#include "vitale/model/data/TAsnBeneficiaire.h"

namespace vitale::model::data {

struct TAsnInfosTechniques {
    ORVALA_RECORD(TAsnInfosTechniques, "TAsnInfosTechniques", support::LeaveAbsentOut{});
    ORVALA_FIELDS(
        (support::Text, finValidite),
        (support::Text, numSerie),
        (support::Text, accesCompl),
        (bool, carteDeTest));
};

/// The root of the card data. Throughout the tree, a member's name is also its XML element and its JSON key.
struct TAsnDonneesVitale {
    ORVALA_RECORD(TAsnDonneesVitale, "TAsnDonneesVitale", support::LeaveAbsentOut{});
    ORVALA_FIELDS(
        (std::optional<std::vector<TAsnBeneficiaire>>, listeBenef),
        (std::optional<TAsnE112>, e112),
        (std::optional<TAsnInfosTechniques>, tech));
};

} // namespace vitale::model::data
