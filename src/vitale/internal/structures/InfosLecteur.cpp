#include "vitale/internal/structures/InfosLecteur.h"

namespace vitale::internal {

model::CardReaderInfo InfosLecteur::toCardReaderInfo() const {
    const std::string_view field(nom_ressource, sizeof nom_ressource);
    return {.name = support::toValidUtf8(field.substr(0, field.find('\0'))),
            .cardPresent = type_carte != 0,
            .readerType = support::enumFromOrdinal<model::ReaderType>(type_carte),
            .modeAcces = support::enumFromOrdinal<model::CardReaderAccessMode>(mode_acces - 1)};
}

} // namespace vitale::internal
