#pragma once

#include "support/Record.h"
#include "vitale/model/Dictionnaire.h"

namespace vitale::model::data {

struct TAsnPeriode {
    ORVALA_RECORD(TAsnPeriode, "TAsnPeriode", support::LeaveAbsentOut{});
    ORVALA_FIELD(support::Text, debut);
    ORVALA_FIELD(support::Text, periodeLibelle, Dictionnaire{Dictionnaire::TABLE_DROIT});
    ORVALA_FIELD(support::Text, fin);
};

} // namespace vitale::model::data
