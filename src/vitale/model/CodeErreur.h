#pragma once

#include "support/Record.h"

namespace vitale::model {

/// An entry of the table of the reader library's return codes.
struct CodeErreur {
    ORVALA_RECORD(CodeErreur, "CodeErreur");
    ORVALA_FIELDS(
        (std::string_view, name),
        (std::int32_t, code),
        (std::string_view, label));

#define CODE_ERREUR(name, code, kind, label) static const CodeErreur name;
#include "vitale/model/CodeErreur.def"
#undef CODE_ERREUR

    /// In the order of CodeErreur.def.
    static std::span<const CodeErreur> values();
    /// The first entry with that code, or null.
    static const CodeErreur* find(std::int32_t code);
    /// The first entry with that code, or ERR_INCONNUE.
    static const CodeErreur& getError(std::int32_t code);

    std::string toString() const {
        return std::string(name);
    }
};

#define CODE_ERREUR(name, code, kind, label) inline constexpr CodeErreur CodeErreur::name{#name, code, label};
#include "vitale/model/CodeErreur.def"
#undef CODE_ERREUR

} // namespace vitale::model
