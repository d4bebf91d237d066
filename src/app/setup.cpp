#include "app/setup.h"

#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "app/app_tray.h"
#include "app/close_notice.h"
#include "app/engine_supervisor.h"
#include "app/handlers.h"
#include "app/log_hint.h"
#include "app/navigation_policy.h"
#include "app/page_bridge.h"
#include "base/utf8_path.h"
#include "config/pages.h"
#include "engine/engine_launch.h"
#include "engine/readiness_watcher.h"
#include "platform/autostart.h"
#include "platform/portable/window_place.h"
#include "platform/portable/zoom.h"
#include "platform/shell.h"
#include "platform/window.h"

namespace tamri {

void first_run_step(const std::optional<std::string>& data_dir, bool packaged_install,
                    Autostart& autostart) {
    if (!data_dir) return;
    namespace fs = std::filesystem;
    const fs::path folder = utf8_path(*data_dir);
    const fs::path marker = folder / utf8_path(kFirstRunMarker);
    std::error_code ec;
    // Anything of that name counts; an error reading it counts as absent.
    const fs::file_status status = fs::symlink_status(marker, ec);
    if (!ec && fs::exists(status)) return;
    if (packaged_install) return;

    // The marker comes first: when it cannot be written, turning start at
    // sign-in on would happen again at every start and undo the user's "off".
    fs::create_directories(folder, ec);
    {
        std::ofstream out(marker, std::ios::binary | std::ios::trunc);
        if (!out) return;
        out << '1';
        out.close();
        if (!out) {
            // A marker cut short (a full disk) is removed, so a later start
            // with room tries again.
            fs::remove(marker, ec);
            return;
        }
    }
    ignore(autostart.enable());
}

void show_main_window(App& app) {
    // Quit hid the window for good; the engine behind it is going.
    if (app.ending()) return;
    Window* window = app.main_window();
    if (!window) return;
    // Asked for the window, the user wants the engine's interface, not an
    // error page a failed load left behind.
    ignore(window->leave_error_page());
    ignore(window->show());
    ignore(window->unminimize());
    ignore(window->set_focus());
}

SetupTasks system_setup_tasks(App& app, ListenerOwners& listener_owners) {
    return SetupTasks{
        .start_watcher =
            [&app, &listener_owners](Window& window, EngineLaunch launch) {
                return start_readiness_watcher(window, std::move(launch), app.services().ports,
                                               listener_owners, engine_log_hint(app.facts()));
            },
        .start_update_schedule = nullptr,
    };
}

Result<void> run_setup(App& app, SetupOptions options, const SetupTasks& tasks) {
    AppServices& s = app.services();
    // Port and token come before the window: without a token there is no start.
    const std::uint16_t port = pick_engine_port(s.ports);
    auto token = make_access_token(s.random);
    if (!token) return std::unexpected(token.error());

    WindowSpec spec{
        .label = kMainWindowLabel,
        .title = kMainWindowTitle,
        .width = kMainWindowWidth,
        .height = kMainWindowHeight,
        .min_width = kMainWindowMinWidth,
        .min_height = kMainWindowMinHeight,
        .visible = !options.start_minimized,
        .url = splash_page_url(),
        .zoom = read_saved_zoom(app.facts().data_dir),
        .on_zoom_changed = [data_dir =
                                app.facts().data_dir](double level) { save_zoom(data_dir, level); },
        .place = read_saved_window_place(app.facts().data_dir),
        .on_place_changed = [data_dir = app.facts().data_dir](
                                const WindowPlace& place) { save_window_place(data_dir, place); },
        .on_notification_clicked = [&app] { show_main_window(app); },
        .graphics = app.facts().graphics_mode,
        .data_dir = app.facts().data_dir,
    };
    NavigationPolicy policy(app);
    auto window = s.shell.create_window(
        spec, [policy](const NavigationRequest& request) { return policy.allow(request); },
        [&app, notice = std::make_shared<CloseNotice>(app.facts().data_dir,
                                                      options.start_minimized)](Window& closed) {
            handle_window_event(closed);
            notice->window_closed(app.services().tray);
        },
        [&app](const std::string& page_url, const std::string& message) {
            return handle_page_message(app, kMainWindowLabel, page_url, message);
        });
    if (!window) return std::unexpected(window.error());

    // The engine starts as soon as the window exists, side by side with the
    // window's web view, which comes in its own time: the entry request then
    // waits for the slower of the two, not for both. A web view that fails
    // later ends the shell, and the engine with it.
    // Started at sign-in, no one sees a first start fail: it is tried once
    // more by itself.
    auto engine = std::make_shared<EngineSupervisor>(
        app, **window, tasks.start_watcher, [] { return RestartPolicy::Clock::now(); },
        options.start_minimized);
    app.set_engine_restarter([engine] { engine->restart_now(); });
    (*window)->set_lost_navigation_handler(
        [engine](const std::string& url) { return engine->navigation_lost(url); });
    if (auto started = engine->start(port, std::move(*token)); !started) return started;

    first_run_step(app.facts().data_dir, options.packaged_install, s.autostart);

    (*window)->start_content();

    if (auto tray = build_tray(app, options); !tray) return tray;

    if (updates_itself(options) && tasks.start_update_schedule) tasks.start_update_schedule(app);
    return {};
}

}  // namespace tamri
