#pragma once

#include "vitale/model/data/TAsnPeriode.h"

namespace vitale::model::data {

/// An exemption or a service of the compulsory cover.
struct TAsnServiceAMO {
    ORVALA_RECORD(TAsnServiceAMO, "TAsnServiceAMO", support::LeaveAbsentOut{});
    ORVALA_FIELD(support::Text, codeService);
    ORVALA_FIELD(support::Text, codeServiceLibelle, Dictionnaire{Dictionnaire::TABLE_SERVAMO});
    ORVALA_FIELD(std::optional<TAsnPeriode>, periodeService);
};

/// The compulsory cover. A card names the fund and the centre in one of two ways; the getters hide which.
struct TAsnAMO {
    ORVALA_RECORD(TAsnAMO, "TAsnAMO", support::LeaveAbsentOut{});
    ORVALA_FIELD(support::Text, qualBenef);
    ORVALA_FIELD(support::Text, qualBenefLibelle, Dictionnaire{Dictionnaire::TABLE_QUALITE});
    ORVALA_FIELD(support::Text, codeRegime);
    ORVALA_FIELD(support::Text, codeRegimeLibelle, Dictionnaire{Dictionnaire::TABLE_REGIME});
    ORVALA_FIELD(support::Text, caisse, support::ReadThrough{&TAsnAMO::getCaisse});
    ORVALA_FIELD(support::Text, caisseLibelle, Dictionnaire{Dictionnaire::TABLE_REGIME},
                 support::ReadThrough{&TAsnAMO::getCaisseLibelle});
    ORVALA_FIELD(support::Text, centreGestion);
    ORVALA_FIELD(support::Text, codeGestion);
    ORVALA_FIELD(support::Text, codeGestionLibelle, Dictionnaire{Dictionnaire::TABLE_GESTION});
    ORVALA_FIELD(std::optional<TAsnServiceAMO>, exoFamille);
    ORVALA_FIELD(std::optional<TAsnServiceAMO>, exoIndividuelle1);
    ORVALA_FIELD(std::optional<TAsnServiceAMO>, exoIndividuelle2);
    ORVALA_FIELD(support::Text, libelleExo);
    ORVALA_FIELD(support::Text, infoCompl);
    ORVALA_FIELD(support::Text, infoComplLibelle, Dictionnaire{Dictionnaire::TABLE_DIVERS});
    ORVALA_FIELD(support::Text, centreCarte, support::ReadThrough{&TAsnAMO::getCentreCarte});
    ORVALA_FIELD(support::Text, centreCarteLibelle, Dictionnaire{Dictionnaire::TABLE_CAISSE},
                 support::ReadThrough{&TAsnAMO::getCentreCarteLibelle});
    ORVALA_FIELD(std::optional<std::vector<TAsnPeriode>>, listePeriodesDroits);
    ORVALA_FIELD(std::optional<TAsnServiceAMO>, service);
    ORVALA_FIELD(support::Text, medecinTraitant);
    ORVALA_FIELD(support::Text, nir);
    ORVALA_FIELD(support::Text, codeCaisse);
    ORVALA_FIELD(support::Text, codeCaisseLibelle, Dictionnaire{Dictionnaire::TABLE_REGIME});
    ORVALA_FIELD(support::Text, codeCentre);
    ORVALA_FIELD(support::Text, codeCentreLibelle, Dictionnaire{Dictionnaire::TABLE_CAISSE});

    const support::Text& getCaisse() const { return caisse ? caisse : codeCaisse; }
    const support::Text& getCaisseLibelle() const { return caisseLibelle ? caisseLibelle : codeCaisseLibelle; }
    const support::Text& getCentreCarte() const { return centreCarte ? centreCarte : codeCentre; }
    const support::Text& getCentreCarteLibelle() const {
        return centreCarteLibelle ? centreCarteLibelle : codeCentreLibelle;
    }
};

} // namespace vitale::model::data
