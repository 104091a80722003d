#pragma once

#include "vitale/model/CardReaderInfo.h"

#include <cstddef>

namespace vitale::internal {

/// One reader, laid out as the reader library writes it.
struct InfosLecteur {
    char nom_ressource[256]{}; ///< Ended by a NUL, unless it fills the field.
    std::int8_t mode_acces{};
    std::int8_t indiceRM{};
    std::int8_t isInit{};
    std::int16_t num_lect{};
    std::int16_t num_coupleur{};
    std::int16_t type_carte{};

    model::CardReaderInfo toCardReaderInfo() const;
};

static_assert(sizeof(InfosLecteur) == 266);
static_assert(offsetof(InfosLecteur, mode_acces) == 256 && offsetof(InfosLecteur, indiceRM) == 257 &&
              offsetof(InfosLecteur, isInit) == 258 && offsetof(InfosLecteur, num_lect) == 260 &&
              offsetof(InfosLecteur, num_coupleur) == 262 && offsetof(InfosLecteur, type_carte) == 264);

} // namespace vitale::internal
