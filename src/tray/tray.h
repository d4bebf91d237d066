// The tray icon, its menu and what the menu and icon do.
#pragma once

#include <memory>
#include <string>

#include "base/result.h"

namespace tamri {

class Autostart;
class MenuItem;
class TrayService;
struct TrayEvent;

inline constexpr const char* kTrayIconId = "tamri";
inline constexpr const char* kTrayTooltip = "Lumeno AI";

inline constexpr const char* kMenuShow = "show";
inline constexpr const char* kMenuAutostart = "autostart";
inline constexpr const char* kMenuUpdate = "update";
inline constexpr const char* kMenuQuit = "quit";

inline constexpr const char* kMenuShowText = "Open Lumeno AI";
inline constexpr const char* kMenuAutostartText = "Start when I sign in";
inline constexpr const char* kMenuUpdateText = "Check for updates";
inline constexpr const char* kMenuQuitText = "Quit (stops missions and schedules)";

// What the tray's items and icon ask of the application.
class TrayActions {
  public:
    virtual ~TrayActions() = default;
    virtual void show_window() = 0;
    virtual void check_for_updates() = 0;
    virtual void quit() = 0;
};

// The optional items of the menu.
struct TrayItems {
    bool start_at_sign_in = true;
    bool updates = true;
};

// Builds the menu and the icon: "Open", the optional items, a separator and
// "Quit". The tray keeps the actions for as long as the icon lives.
Result<void> build_tray(TrayService& tray, Autostart& autostart,
                        std::shared_ptr<TrayActions> actions, TrayItems items);

void handle_menu_event(TrayActions& actions, Autostart& autostart, const std::string& id,
                       MenuItem& autostart_item);
void handle_tray_event(TrayActions& actions, const TrayEvent& event);

// Flips start at sign-in and sets the mark to what the service then reports.
void toggle_start_at_sign_in(Autostart& autostart, MenuItem& autostart_item);

}  // namespace tamri
