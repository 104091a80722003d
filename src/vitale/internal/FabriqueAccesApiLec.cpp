#include "vitale/internal/FabriqueAccesApiLec.h"

#include "vitale/internal/JNApiLec.h"

#include <stdexcept>

namespace vitale::internal {

IApiLec& FabriqueAccesApiLec::getAccesApiLec(std::int32_t typeAcces) {
    if (typeAcces != TYPE_ACCES_JNA)
        throw std::invalid_argument("Seul le paramTYPE_ACCES_JNA est admissible.");
    static JNApiLec access;
    return access;
}

} // namespace vitale::internal
