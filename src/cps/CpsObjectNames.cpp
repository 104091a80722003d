/*
 * Turns enumerators into card labels; the numbered form makes "CPS_ACTIVITY_03_PS" from
 * CPS_ACTIVITY_XY_PS and 3.
 */
#include "cps/CpsObjectNames.h"

#include "support/Text.h"

#include <fmt/core.h>

namespace cps {

std::string name(CpsObjectNames object) {
    return std::string(support::enumName(object));
}

std::string name(CpsObjectNames object, int number) {
    return support::replaceAll(support::enumName(object), "XY", fmt::format("{:02}", number));
}

} // namespace cps
