#include "vitale/model/CodeErreur.h"

namespace vitale::model {

std::span<const CodeErreur> CodeErreur::values() {
    static constexpr CodeErreur TABLE[] = {
#define CODE_ERREUR(name, code, kind, label) name,
#include "vitale/model/CodeErreur.def"
#undef CODE_ERREUR
    };
    return TABLE;
}

const CodeErreur& CodeErreur::getError(std::int32_t code) {
    for (const CodeErreur& entry : values()) {
        if (entry.code == code)
            return entry;
    }
    return ERR_INCONNUE;
}

} // namespace vitale::model
