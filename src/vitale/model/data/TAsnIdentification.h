#pragma once

#include "support/Record.h"

namespace vitale::model::data {

struct TAsnAdresse {
    ORVALA_RECORD(TAsnAdresse, "TAsnAdresse", support::LeaveAbsentOut{});
    ORVALA_FIELDS(
        (support::Text, ligne1),
        (support::Text, ligne2),
        (support::Text, ligne3),
        (support::Text, ligne4),
        (support::Text, ligne5));
};

struct TAsnIdentification {
    struct Naissance {
        ORVALA_RECORD(Naissance, "TAsnIdentification.Naissance", support::LeaveAbsentOut{});
        ORVALA_FIELDS(
            (support::Text, date),         ///< ddMMyyyy
            (support::Text, dateEnCarte)); ///< yyMMdd
    };

    ORVALA_RECORD(TAsnIdentification, "TAsnIdentification", support::LeaveAbsentOut{});
    ORVALA_FIELDS(
        (support::Text, nomUsuel),
        (support::Text, nomPatronymique),
        (support::Text, prenomUsuel),
        (std::optional<Naissance>, naissance, support::ReadThrough{&TAsnIdentification::getNaissance}),
        (support::Text, nir),
        (std::optional<TAsnAdresse>, adresse),
        (support::Text, rangDeNaissance),
        (support::Text, nirCertifie),
        (support::Text, dateCertification),
        (support::Text, dateNaissance));

    /// `naissance`, or else what `dateNaissance` gives by its length.
    std::optional<Naissance> getNaissance() const;
};

} // namespace vitale::model::data
