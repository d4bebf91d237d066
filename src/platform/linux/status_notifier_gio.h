// The tray icon as a StatusNotifierItem on the session bus, with its menu
// exported over the dbusmenu interface: what KDE, Xfce, LXQt, waybar and
// GNOME's tray extensions show, on X11 and Wayland alike.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/tray.h"

namespace tamri {

struct StatusNotifierSpec {
    std::string id;
    std::string title;      // also the tooltip
    std::string icon_name;  // a theme name, empty when the theme has none
    GdkPixbuf* image = nullptr;  // borrowed while the item is made
    std::vector<std::shared_ptr<TrayEntry>> entries;
    std::function<void(const std::string& item_id)> on_menu;
    std::function<void()> on_activate;
    std::function<void()> on_secondary_activate;
    // True once a watcher took the item, false while none shows it (no
    // session bus, no watcher, the watcher refused it or went away).
    std::function<void(bool shown)> on_shown;
};

class StatusNotifierItem {
  public:
    virtual ~StatusNotifierItem() = default;
};

// Watches the session bus for a watcher and registers with every one that
// appears, for as long as the returned object lives. Handlers run on the
// thread whose main context is current here (the UI thread).
std::unique_ptr<StatusNotifierItem> start_status_notifier_item(StatusNotifierSpec spec);

}  // namespace tamri
