#pragma once

#include "support/Enum.h"

namespace vitale::model {

ORVALA_ENUM(CardType, VITALE, CPS, CPA, CPE, CPF, CDE);

} // namespace vitale::model
