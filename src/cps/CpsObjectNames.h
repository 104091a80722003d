#pragma once

#include "support/Enum.h"

#include <string>

namespace cps {

/// The labels of the card's data objects and keys.
ORVALA_ENUM(CpsObjectNames, CPS_DATA, CPS_DIR, CPS_ID_TECH, CPS_ATR, CPS_TECH_1, CPS_TECH_2, CPS_ID_CARD, CPS_NAME_PS,
            CPS_LANG_PS, CPS_INFO_PS, CPS_SIT_FACT, CPS_ACTIVITY_XY_PS, CPS_PRIV_TECH_AUT, CPS_PRIV_SIG, CPS_PRIV_AUT);

/// Activities are numbered from 1.
inline constexpr int MAX_ACTIVITIES = 16;

std::string name(CpsObjectNames object);
/// With the number on two digits in place of "XY".
std::string name(CpsObjectNames object, int number);

} // namespace cps
