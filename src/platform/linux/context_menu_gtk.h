// The web view's context menu as an application's: editing, spelling, a
// link's and an image's own entries and a media element's controls; none of
// a browser's (history, reload, new windows, downloads, the inspector).
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace tamri {

// Leaves the application's entries in `menu`, for what `hit` is. "Open Link"
// becomes one that asks `open_link` with the link's address, as a click on
// the link would (the web view's own loads it as a page's script does).
// False when no entry is left, so no menu should show.
bool keep_application_entries(WebKitContextMenu* menu, WebKitHitTestResult* hit,
                              std::function<void(const std::string&)> open_link);

}  // namespace tamri
