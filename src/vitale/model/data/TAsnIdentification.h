#pragma once

#include "support/Record.h"

namespace vitale::model::data {

struct TAsnAdresse {
    ORVALA_RECORD(TAsnAdresse, "TAsnAdresse", support::LeaveAbsentOut{});
    ORVALA_FIELD(support::Text, ligne1);
    ORVALA_FIELD(support::Text, ligne2);
    ORVALA_FIELD(support::Text, ligne3);
    ORVALA_FIELD(support::Text, ligne4);
    ORVALA_FIELD(support::Text, ligne5);
};

struct TAsnIdentification {
    struct Naissance {
        ORVALA_RECORD(Naissance, "TAsnIdentification.Naissance", support::LeaveAbsentOut{});
        ORVALA_FIELD(support::Text, date);        ///< ddMMyyyy
        ORVALA_FIELD(support::Text, dateEnCarte); ///< yyMMdd
    };

    ORVALA_RECORD(TAsnIdentification, "TAsnIdentification", support::LeaveAbsentOut{});
    ORVALA_FIELD(support::Text, nomUsuel);
    ORVALA_FIELD(support::Text, nomPatronymique);
    ORVALA_FIELD(support::Text, prenomUsuel);
    ORVALA_FIELD(std::optional<Naissance>, naissance, support::ReadThrough{&TAsnIdentification::getNaissance});
    ORVALA_FIELD(support::Text, nir);
    ORVALA_FIELD(std::optional<TAsnAdresse>, adresse);
    ORVALA_FIELD(support::Text, rangDeNaissance);
    ORVALA_FIELD(support::Text, nirCertifie);
    ORVALA_FIELD(support::Text, dateCertification);
    ORVALA_FIELD(support::Text, dateNaissance);

    /// `naissance`, or else what `dateNaissance` gives by its length.
    std::optional<Naissance> getNaissance() const;
};

} // namespace vitale::model::data
