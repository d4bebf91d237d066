// The page's full screen as the web view reports it: it only says that its
// page shows an element full screen, or stopped; the window does the rest.
#pragma once

#include <functional>

#include "platform/windows/webview/com_win.h"

namespace tamri::win {

// Calls `changed` on the UI thread with whether the page shows an element
// full screen, each time that changes.
void watch_page_full_screen(ICoreWebView2* view, std::function<void(bool)> changed);

// The web view has no call that ends a page's full screen: the page's own
// does, and the web view then tells the change as usual.
void ask_page_to_leave_full_screen(ICoreWebView2* view);

}  // namespace tamri::win
