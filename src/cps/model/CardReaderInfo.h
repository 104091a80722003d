#pragma once

#include "support/Record.h"

namespace cps::model {

/// One reader slot of the PKCS#11 module.
struct CardReaderInfo {
    ORVALA_RECORD(CardReaderInfo, "CardReaderInfo");
    ORVALA_FIELD(std::optional<std::int64_t>, id);
    ORVALA_FIELD(support::Text, name);
    ORVALA_FIELD(bool, cardPresent);

    /// As the PIN window lists it.
    std::string toString() const {
        return support::toString(id) + " - " + support::orNull(name) + (cardPresent ? " (présente)" : " (absente)");
    }
};

} // namespace cps::model
