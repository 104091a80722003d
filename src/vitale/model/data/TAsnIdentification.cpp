#include "vitale/model/data/TAsnIdentification.h"

namespace vitale::model::data {

std::optional<TAsnIdentification::Naissance> TAsnIdentification::getNaissance() const {
    if (naissance || !dateNaissance)
        return naissance;
    const std::size_t length = support::decodeUtf8(*dateNaissance).size();
    return Naissance{.date = length == 8 ? dateNaissance : std::nullopt,
                     .dateEnCarte = length == 6 ? dateNaissance : std::nullopt};
}

} // namespace vitale::model::data
