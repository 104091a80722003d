#pragma once

#include "support/Enum.h"

namespace cps {

/// The role of a key and of its certificate on the card.
ORVALA_ENUM(IgcZuzerAlias, AUTHENTIFICATION, SIGNATURE);

} // namespace cps
