#include "vitale/internal/structures/InfosLecteur.h"

#include "vitale/internal/Charsets.h"

namespace vitale::internal {

model::CardReaderInfo InfosLecteur::toCardReaderInfo() const {
    const std::string_view field(nom_ressource, sizeof nom_ressource);
    const std::string_view resource = field.substr(0, field.find('\0'));
    // The library's own bytes stay in `resource`, by which the library knows the reader.
    return {.name = support::blankControls(decode(resource, Charset::WINDOWS_1252)),
            .cardPresent = type_carte != 0,
            .readerType = support::enumFromOrdinal<model::ReaderType>(type_carte),
            .modeAcces = support::enumFromOrdinal<model::CardReaderAccessMode>(mode_acces - 1),
            .resource = std::string(resource)};
}

} // namespace vitale::internal
