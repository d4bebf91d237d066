// The tray icon, its menu and what the menu and icon do.
#pragma once

#include <memory>
#include <string>

#include "app/options.h"
#include "base/result.h"

namespace tamri {

class App;
class MenuItem;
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

// Builds the menu and the icon. The menu has five items; a packaged install
// leaves out start at sign-in and updates, a shell that does not update
// itself leaves out updates.
Result<void> build_tray(App& app, const SetupOptions& options);

void handle_menu_event(App& app, const std::string& id, MenuItem& autostart_item);
void handle_tray_event(App& app, const TrayEvent& event);

// Flips start at sign-in and sets the mark to what the service then reports.
void toggle_start_at_sign_in(App& app, MenuItem& autostart_item);

}  // namespace tamri
