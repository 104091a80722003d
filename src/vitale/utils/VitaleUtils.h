#pragma once

#include "vitale/model/data/TAsnIdentification.h"

namespace vitale::utils {

struct VitaleUtils {
    /// dd/MM/yyyy, or dd/MM/yy from the card's short form. A date of another length comes back as it is.
    static support::Text getDateNaissance(const model::data::TAsnIdentification& identity);
};

} // namespace vitale::utils
