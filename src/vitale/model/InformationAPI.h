#pragma once

#include "support/Record.h"

namespace vitale::model {

/// Which reader library is in use, and how it was found.
struct InformationAPI {
    struct ApiLecVitale {
        ORVALA_RECORD(ApiLecVitale, "InformationAPI.ApiLecVitale");
        ORVALA_FIELD(support::Text, version);
        ORVALA_FIELD(support::Text, tableLibVitale);
        ORVALA_FIELD(support::Text, tableLibOrgDest);
        ORVALA_FIELD(support::Text, tableHab);
    };

    ORVALA_RECORD(InformationAPI, "InformationAPI");
    ORVALA_FIELD(std::optional<ApiLecVitale>, apiLecVitale);
    ORVALA_FIELD(std::optional<support::TextMap>, runningInfos);
};

} // namespace vitale::model
