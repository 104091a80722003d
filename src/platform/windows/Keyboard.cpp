#include "platform/Keyboard.h"

#include <windows.h>

namespace platform {

std::optional<KeyboardHolder> foregroundHolder() {
    // None while the keyboard passes from one window to another. The desktop and the taskbar are the shell's.
    HWND window = GetForegroundWindow();
    DWORD process = 0;
    if (!window || GetWindowThreadProcessId(window, &process) == 0)
        return KeyboardHolder::NOBODY;
    return process == GetCurrentProcessId() ? KeyboardHolder::THIS_PROCESS : KeyboardHolder::ANOTHER_PROCESS;
}

} // namespace platform
