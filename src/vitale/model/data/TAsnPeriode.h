#pragma once

#include "support/Record.h"
#include "vitale/model/Dictionnaire.h"

namespace vitale::model::data {

struct TAsnPeriode {
    ORVALA_RECORD(TAsnPeriode, "TAsnPeriode", support::LeaveAbsentOut{});
    ORVALA_FIELDS(
        (support::Text, debut),
        (support::Text, periodeLibelle, Dictionnaire{Dictionnaire::TABLE_DROIT}),
        (support::Text, fin));
};

} // namespace vitale::model::data
