#pragma once

// Cards of different generations label their keys and certificates differently, so they are known by sets of texts.

#include "cps/IgcZuzerAlias.h"

namespace cps {

/// A label that belongs to both roles counts as the authentication certificate's.
std::optional<IgcZuzerAlias> roleOfCertificate(std::string_view label);

/// From worst to best. An exact label has to win, or CPS_PRIV_TECH_AUT could sign in place of CPS_PRIV_AUT.
enum class KeyMatch { NONE, PARTIAL, EXACT };

KeyMatch matchKey(std::string_view label, IgcZuzerAlias role);

} // namespace cps
