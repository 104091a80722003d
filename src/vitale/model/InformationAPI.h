#pragma once

#include "support/Record.h"

namespace vitale::model {

/// Which reader library is in use, and how it was found.
struct InformationAPI {
    struct ApiLecVitale {
        ORVALA_RECORD(ApiLecVitale, "InformationAPI.ApiLecVitale");
        ORVALA_FIELDS(
            (support::Text, version),
            (support::Text, tableLibVitale),
            (support::Text, tableLibOrgDest),
            (support::Text, tableHab));
    };

    ORVALA_RECORD(InformationAPI, "InformationAPI");
    ORVALA_FIELDS(
        (std::optional<ApiLecVitale>, apiLecVitale),
        (std::optional<support::TextMap>, runningInfos));
};

} // namespace vitale::model
