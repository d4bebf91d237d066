// The title bar in the user's app mode: dark when Windows is set to dark apps,
// updated when the user switches. The window's own colour (the splash
// page's) is set where the window class is.
#pragma once

#include <windows.h>

namespace tamri::win {

// Whether the user picked dark for apps (Settings, Personalisation, Colours).
bool apps_use_dark_mode();

// Gives the window's frame the mode apps_use_dark_mode() names. A Windows
// without dark title bars leaves the frame as it is.
void use_app_mode_title_bar(HWND window);

// The WM_SETTINGCHANGE that says the app mode may have changed.
bool is_app_mode_change(UINT message, LPARAM lparam);

}  // namespace tamri::win
