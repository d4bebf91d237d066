// The browser keys of the web view that an application window takes from it
// (reload, back, forward); find, print, zoom and editing stay the web view's.
#pragma once

#include "platform/windows/webview/com_win.h"

namespace tamri::win {

void take_browser_keys(ICoreWebView2Controller* controller);

}  // namespace tamri::win
