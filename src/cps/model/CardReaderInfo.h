#pragma once

#include "support/Record.h"

namespace cps::model {

/// One reader slot of the PKCS#11 module.
struct CardReaderInfo {
    ORVALA_RECORD(CardReaderInfo, "CardReaderInfo");
    ORVALA_FIELDS(
        (std::optional<std::int64_t>, id),
        (support::Text, name),
        (bool, cardPresent));

    /// As the PIN window lists it.
    std::string toString() const {
        return support::toString(id) + " - " + support::orNull(name) + (cardPresent ? " (présente)" : " (absente)");
    }
};

} // namespace cps::model
