#include "platform/windows/webview/default_background_win.h"

#include <windows.h>

#include <cwchar>

namespace tamri::win {

void set_default_web_view_background(RgbColor color) {
    // Alpha first: a value of six digits would read as transparent.
    wchar_t value[16];
    std::swprintf(value, sizeof value / sizeof value[0], L"FF%02X%02X%02X", color.red, color.green,
                  color.blue);
    SetEnvironmentVariableW(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", value);
}

}  // namespace tamri::win
