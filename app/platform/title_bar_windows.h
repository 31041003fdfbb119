#pragma once
// Windows only: the window frame's title bar follows the system's light or dark app mode, which
// the toolkit leaves light. Plain Windows API, no Qt.

#include <cstdint>

struct HWND__;  // HWND without <windows.h> in the including file

namespace zelvan::win {

// Makes the title bar of `window` dark when the system's apps use the dark mode and light
// otherwise; changes nothing when the setting cannot be read.
void applySystemTitleBarTheme(HWND__* window);

// Feed every native message (a MSG*) of the main window through here: when the system's
// colours change, the title bar of `window` is set again. The message is never consumed.
void followSystemTitleBarTheme(HWND__* window, const void* message);

}  // namespace zelvan::win
