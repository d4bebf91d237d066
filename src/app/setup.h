// The one-time start-up routine, the main window and the first-run step.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/options.h"
#include "base/result.h"
#include "engine/engine_launch.h"

namespace tamri {

class App;
class Autostart;
class ListenerOwners;
class Window;

inline constexpr const char* kMainWindowTitle = "Lumeno AI";
inline constexpr int kMainWindowWidth = 1440;
inline constexpr int kMainWindowHeight = 900;
inline constexpr int kMainWindowMinWidth = 900;
inline constexpr int kMainWindowMinHeight = 600;
inline constexpr const char* kFirstRunMarker = "first-run.done";

// The long-running work that setup starts but does not own.
struct SetupTasks {
    // Starts watching the engine on a thread of its own.
    std::function<Result<void>(Window&, EngineLaunch)> start_watcher;
    // Starts the background update schedule.
    std::function<void(App&)> start_update_schedule;
};

// The tasks a running shell uses.
SetupTasks system_setup_tasks(App& app, ListenerOwners& listener_owners);

// Runs once on the UI thread when the event loop starts. An error is fatal.
Result<void> run_setup(App& app, SetupOptions options, const SetupTasks& tasks);

// Turns start at sign-in on once per user, remembered by a marker file.
void first_run_step(const std::optional<std::string>& data_dir, bool packaged_install,
                    Autostart& autostart);

// Shows, restores and focuses the main window, if there is one.
void show_main_window(App& app);

}  // namespace tamri
