#pragma once

#include "platform/Keyboard.h"

namespace desktop {

/// Whose window has the keyboard, as the window system that Qt runs on tells it: the root window's
/// _NET_ACTIVE_WINDOW on X11 (or the input focus, without a window manager), the foreground window on Windows.
/// Nothing where the window system does not tell, as on Qt's offscreen platform. On the GUI thread.
std::optional<platform::KeyboardHolder> keyboardHolder();

} // namespace desktop
