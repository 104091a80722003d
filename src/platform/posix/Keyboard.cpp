#include "platform/Keyboard.h"

namespace platform {

std::optional<KeyboardHolder> foregroundHolder() {
    return std::nullopt;
}

} // namespace platform
