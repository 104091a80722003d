#include "vitale/internal/FabriqueAccesApiLec.h"

#include <stdexcept>

namespace vitale::internal {

JNApiLec& FabriqueAccesApiLec::getAccesApiLec(std::int32_t typeAcces) {
    if (typeAcces != TYPE_ACCES_JNA)
        throw std::invalid_argument("Seul le paramTYPE_ACCES_JNA est admissible.");
    // Made once even when two threads ask at the same time.
    static JNApiLec access;
    return access;
}

} // namespace vitale::internal
