// The web view's context menu as an application's: editing, spelling, a
// link's and an image's own entries and a media element's controls; none of
// a browser's (history, reload, saving, printing, new windows, sharing).
#pragma once

#include <functional>
#include <string>

#include "platform/windows/webview/com_win.h"

namespace tamri::win {

// Filters every menu `view` is about to show. The runtime's "open in a new
// window" becomes our "Open link", which asks `open_link` with the link's
// address, as a click on the link would: this window has no other.
// `environment` is the one `view` came from; `inspector`: the build keeps
// the developer tools.
void keep_application_menu(ICoreWebView2* view, ICoreWebView2Environment* environment,
                           bool inspector, std::function<void(const std::string&)> open_link);

}  // namespace tamri::win
