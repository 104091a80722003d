#pragma once

#include "support/Record.h"

namespace vitale::model {

/// The kind of card seen in a reader, numbered as the reader library does.
ORVALA_ENUM(ReaderType, PAS_DE_CARTE, TYPE_VITALE, TYPE_CPS, AUTRE, NON_RENSEIGNE);
/// The reader library numbers these from 1.
ORVALA_ENUM(CardReaderAccessMode, Full_PCSC, GALSS_PCSC, GALSS_TL, GALSS_RAC);

struct CardReaderInfo {
    ORVALA_RECORD(CardReaderInfo, "CardReaderInfo");
    ORVALA_FIELDS(
        (std::string, name),
        (bool, cardPresent),
        (std::optional<ReaderType>, readerType),
        (std::optional<CardReaderAccessMode>, modeAcces),
        (std::optional<std::int64_t>, numLecteur));
    /// The name as the library's own bytes, which it knows the reader by: it is handed back to the library and its
    /// settings file unchanged. Not a field, so that only `name` reaches the outside.
    std::string resource{};

    /// A reader stays the same reader whatever it holds.
    bool operator==(const CardReaderInfo& other) const { return name == other.name; }
    std::string toString() const { return name + (cardPresent ? " (présente)" : " (absente)"); }
};

} // namespace vitale::model
