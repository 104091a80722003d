/*
 * Decides by exact, case-sensitive match whether a launch link may set a key.
 */
#include "agent/configuration/Keys.h"

#include <algorithm>

namespace agent::keys {

bool isOpenToLinks(std::string_view key) {
    return std::ranges::find(LINK_KEYS, key) != std::end(LINK_KEYS);
}

} // namespace agent::keys
