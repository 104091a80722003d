#pragma once

#include "vitale/internal/JNApiLec.h"

namespace vitale::internal {

struct FabriqueAccesApiLec {
    static constexpr std::int32_t TYPE_ACCES_JNA = 1;

    /// The one access object of the process, made by the first request from whichever thread. Throws
    /// std::invalid_argument for any other access type.
    static JNApiLec& getAccesApiLec(std::int32_t typeAcces);
};

} // namespace vitale::internal
