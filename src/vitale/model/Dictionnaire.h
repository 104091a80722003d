#pragma once

#include <cstdint>

namespace vitale::model {

/// Field attribute: the member "xLibelle" holds the label that a table of the reader library gives for the member "x".
struct Dictionnaire {
    enum Table : std::int32_t {
        TABLE_REGIME = 1,
        TABLE_CAISSE = 2,
        TABLE_GESTION = 3,
        TABLE_QUALITE = 6,
        TABLE_CIVILITE = 7,
        TABLE_DIVERS = 11,
        TABLE_DROIT = 12,
        TABLE_CMU = 13,
        TABLE_CODEROUT = 14,
        TABLE_INDICAMC = 15,
        TABLE_INDICMUT = 16,
        TABLE_PRJEURO = 17,
        TABLE_SERVAMO = 18,
        TABLE_SERVMUTAMC = 19,
        TABLE_STS = 20,
        TABLE_MEDECIN = 21,
    };

    Table table;
};

} // namespace vitale::model
