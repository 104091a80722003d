#pragma once

#include <optional>

namespace platform {

/// Whose window the keys that the user types go to.
enum class KeyboardHolder { NOBODY, THIS_PROCESS, ANOTHER_PROCESS };

/// Where the system itself tells which window has the keyboard: on Windows, the foreground window. A POSIX system
/// leaves the keyboard to a window system, which only its own connection can ask: nothing there.
std::optional<KeyboardHolder> foregroundHolder();

} // namespace platform
