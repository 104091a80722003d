#pragma once

#include "vitale/model/data/TAsnPeriode.h"

namespace vitale::model::data {

/// An exemption or a service of the compulsory cover.
struct TAsnServiceAMO {
    ORVALA_RECORD(TAsnServiceAMO, "TAsnServiceAMO", support::LeaveAbsentOut{});
    ORVALA_FIELDS(
        (support::Text, codeService),
        (support::Text, codeServiceLibelle, Dictionnaire{Dictionnaire::TABLE_SERVAMO}),
        (std::optional<TAsnPeriode>, periodeService));
};

/// The compulsory cover. A card names the fund and the centre in one of two ways; the getters hide which.
struct TAsnAMO {
    ORVALA_RECORD(TAsnAMO, "TAsnAMO", support::LeaveAbsentOut{});
    ORVALA_FIELDS(
        (support::Text, qualBenef),
        (support::Text, qualBenefLibelle, Dictionnaire{Dictionnaire::TABLE_QUALITE}),
        (support::Text, codeRegime),
        (support::Text, codeRegimeLibelle, Dictionnaire{Dictionnaire::TABLE_REGIME}),
        (support::Text, caisse, support::ReadThrough{&TAsnAMO::getCaisse}),
        (support::Text, caisseLibelle, Dictionnaire{Dictionnaire::TABLE_REGIME},
         support::ReadThrough{&TAsnAMO::getCaisseLibelle}),
        (support::Text, centreGestion),
        (support::Text, codeGestion),
        (support::Text, codeGestionLibelle, Dictionnaire{Dictionnaire::TABLE_GESTION}),
        (std::optional<TAsnServiceAMO>, exoFamille),
        (std::optional<TAsnServiceAMO>, exoIndividuelle1),
        (std::optional<TAsnServiceAMO>, exoIndividuelle2),
        (support::Text, libelleExo),
        (support::Text, infoCompl),
        (support::Text, infoComplLibelle, Dictionnaire{Dictionnaire::TABLE_DIVERS}),
        (support::Text, centreCarte, support::ReadThrough{&TAsnAMO::getCentreCarte}),
        (support::Text, centreCarteLibelle, Dictionnaire{Dictionnaire::TABLE_CAISSE},
         support::ReadThrough{&TAsnAMO::getCentreCarteLibelle}),
        (std::optional<std::vector<TAsnPeriode>>, listePeriodesDroits),
        (std::optional<TAsnServiceAMO>, service),
        (support::Text, medecinTraitant),
        (support::Text, nir),
        (support::Text, codeCaisse),
        (support::Text, codeCaisseLibelle, Dictionnaire{Dictionnaire::TABLE_REGIME}),
        (support::Text, codeCentre),
        (support::Text, codeCentreLibelle, Dictionnaire{Dictionnaire::TABLE_CAISSE}));

    const support::Text& getCaisse() const { return caisse ? caisse : codeCaisse; }
    const support::Text& getCaisseLibelle() const { return caisseLibelle ? caisseLibelle : codeCaisseLibelle; }
    const support::Text& getCentreCarte() const { return centreCarte ? centreCarte : codeCentre; }
    const support::Text& getCentreCarteLibelle() const {
        return centreCarteLibelle ? centreCarteLibelle : codeCentreLibelle;
    }
};

} // namespace vitale::model::data
