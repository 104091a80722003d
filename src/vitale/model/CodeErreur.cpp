#include "vitale/model/CodeErreur.h"

#include <algorithm>

namespace vitale::model {

std::span<const CodeErreur> CodeErreur::values() {
    static constexpr CodeErreur TABLE[] = {
#define CODE_ERREUR(name, code, kind, label) name,
#include "vitale/model/CodeErreur.def"
#undef CODE_ERREUR
    };
    return TABLE;
}

const CodeErreur* CodeErreur::find(std::int32_t code) {
    const auto entries = values();
    const auto found = std::ranges::find(entries, code, &CodeErreur::code);
    return found == entries.end() ? nullptr : &*found;
}

const CodeErreur& CodeErreur::getError(std::int32_t code) {
    const CodeErreur* const entry = find(code);
    return entry ? *entry : ERR_INCONNUE;
}

} // namespace vitale::model
