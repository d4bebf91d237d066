// Entry point: read the two facts that shape a start, assemble the services
// in their fixed order, run the event loop until an exit is requested.
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/handlers.h"
#include "app/options.h"
#include "app/setup.h"
#include "base/task_pool.h"
#include "base/url.h"
#include "base/utf8_path.h"
#include "config/identity.h"
#include "config/updater_settings.h"
#include "engine/engine_launch.h"
#include "engine/engine_slot.h"
#include "platform/autostart.h"
#include "platform/build_target.h"
#include "platform/dialogs.h"
#include "platform/engine_files.h"
#include "platform/http.h"
#include "platform/idna.h"
#include "platform/launcher.h"
#include "platform/listener_owners.h"
#include "platform/loopback.h"
#include "platform/opener.h"
#include "platform/portable/graphics_mode.h"
#include "platform/portable/shell_log.h"
#include "platform/portable/web_view_start.h"
#include "platform/private_files.h"
#include "platform/process.h"
#include "platform/process_info.h"
#include "platform/progress_dialog.h"
#include "platform/random.h"
#include "platform/shell.h"
#include "platform/single_instance.h"
#include "platform/system_package.h"
#include "platform/temp_folder.h"
#include "platform/tray.h"
#include "update/flow.h"
#include "update/install.h"
#include "update/update_target.h"

namespace {

using namespace tamri;

// Hands back the exit code instead of calling exit, so main can return it and its locals are still
// destroyed in order.
int fatal(const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", kStartFailedMessage, detail.c_str());
    return 1;
}

// Everything an update run needs, from this build's settings and the
// application's services. Lives as long as the process.
std::shared_ptr<const UpdateFlow> make_update_flow(App& app, ProgressDialogs& progress) {
    auto install_platform = std::make_shared<InstallPlatform>(InstallPlatform{
        .make_http_client = make_http_client,
        .launcher = system_launcher(),
        .random = app.services().random,
        .temp_folder = user_temp_folder,
        .system_root = environment_variable("SYSTEMROOT"),
        .cleanup_before_exit = [&app] { app.services().shell.cleanup_before_exit(); },
        // On the update's own thread: the installer has taken over, so the
        // window goes at once while the engine gets its time to end here.
        .stop_engine =
            [&app] {
                app.begin_ending();
                app.services().shell.post([&app] {
                    if (Window* window = app.main_window()) ignore(window->hide());
                });
                stop_engine(app);
            },
        // The web view goes, in order, before the process does.
        .exit_now = [&app](int code) { app.services().shell.exit_now(code); },
    });
    auto context = std::make_shared<InstallContext>(InstallContext{
        .product_name = std::string(identity::kProductName),
        .launch_args = app.facts().launch_arguments,
    });
    return std::make_shared<UpdateFlow>(UpdateFlow{
        .dialogs = app.services().dialogs,
        .check =
            [] {
                return check_for_update(updater_settings(), this_build_update_target(),
                                        make_http_client);
            },
        .install =
            [install_platform, context](const UpdateOffer& offer, const DownloadWatch& watch) {
                return install(offer, updater_settings(), *context, *install_platform, watch);
            },
        .sleep = [](std::chrono::seconds d) { std::this_thread::sleep_for(d); },
        .app_version = std::string(identity::kVersion),
        .skipped = SkippedVersion(
            app.facts().data_dir
                ? std::optional(utf8_path(*app.facts().data_dir) / utf8_path(kSkippedVersionFile))
                : std::nullopt),
        .progress = &progress,
    });
}

}  // namespace

int main(int argc, char** argv) {
    give_url_parser_domain_to_ascii(domain_to_ascii);
    const std::vector<std::string> arguments = command_line_arguments(argc, argv);
    const std::optional<std::string> exe = executable_path();
    const SetupOptions options = read_setup_options(
        arguments, exe, [] { return installed_package_files(identity::kPackageName); });

    // First of all: a second start hands over to the running shell and ends
    // before it has a window, a tray icon or an engine.
    auto instance = acquire_instance(identity::kIdentifier);
    if (!instance) return fatal(instance.error().text);
    if (!*instance) {
        // Whether the running shell answered or not, this start is over.
        HandOffOutcome outcome = hand_off_to_running_instance(identity::kIdentifier, arguments);
        if (auto why = hand_off_failure_text(outcome)) std::fprintf(stderr, "%s\n", why->c_str());
        std::fflush(stdout);
        return 0;
    }

    // Only the running instance keeps or clears the mode: a second start
    // has handed its arguments over above.
    const GraphicsChoice graphics = choose_graphics_mode(
        options.graphics_request, application_data_dir(identity::kIdentifier), identity::kVersion);
    auto shell = make_system_shell(argc, argv, graphics.mode);
    if (!shell) return fatal(shell.error().text);
    std::unique_ptr<Autostart> autostart =
        make_system_autostart({std::string(identity::kProductName),
                               exe.value_or(arguments.empty() ? "" : arguments[0]),
                               {std::string(kMinimizedArgument)}});
    std::unique_ptr<Opener> opener = make_system_opener();
    if (auto valid = validate(updater_settings()); !valid) return fatal(valid.error().text);
    std::unique_ptr<Dialogs> dialogs = make_system_dialogs();
    std::unique_ptr<ProgressDialogs> progress_dialogs = make_system_progress_dialogs();
    std::unique_ptr<TrayService> tray = make_system_tray();

    AppFacts facts{
        .executable_path = exe,
        .engine_override = environment_variable(kEngineOverrideVariable),
        .data_dir = application_data_dir(identity::kIdentifier),
        .log_dir = application_log_dir(identity::kIdentifier),
        .environment = environment_entries(),
        .launch_arguments = std::vector<std::string>(
            arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end()),
        .os_version = os_version(),
        .process_id = current_process_id(),
        .engine_file_name = std::string(kEngineFileName),
        .environment_ignores_case = kEnvironmentIgnoresCase,
        .graphics_mode = graphics.mode,
    };
    App app(AppServices{**shell, *autostart, *opener, *dialogs, system_process_spawner(),
                        system_loopback_ports(), system_random(), *tray},
            std::move(facts));
    // What the shell keeps (its state, the web view's site data) is the
    // user's alone; a folder an older version made wider is narrowed.
    if (app.facts().data_dir) ignore(make_private_folder(utf8_path(*app.facts().data_dir)));
    open_shell_log(app.facts().log_dir);
    log_event("start: " + std::string(identity::kProductName) + " " +
              std::string(identity::kVersion) + " (" + std::string(build_target::kTarget) + " " +
              std::string(build_target::kArch) + ", " + app.facts().os_version.value_or("unknown") +
              ")" + (options.start_minimized ? ", minimized" : ""));
    log_event(graphics_log_line(graphics));

    if (auto listening = (*instance)->listen(
            [&app](HandOff hand_off) { on_second_instance(app, hand_off.args, hand_off.cwd); },
            [&shell](std::function<void()> task) { (*shell)->post(std::move(task)); });
        !listening) {
        return fatal(listening.error().text);
    }

    static TaskPool update_pool;
    std::shared_ptr<const UpdateFlow> updates = make_update_flow(app, *progress_dialogs);
    app.set_update_check_starter([updates] { check_for_updates(update_pool, updates, true); });
    SetupTasks tasks = system_setup_tasks(app, system_listener_owners());
    tasks.start_update_schedule = [updates](App&) { periodic_update_check(update_pool, updates); };

    auto code = (*shell)->run([&] { return run_setup(app, options, tasks); },
                              [&] { handle_run_event(app); });
    if (!code) {
        log_event("setup failed: " + code.error().text);
        return fatal("setup failed: " + code.error().text);
    }
    log_event("exit: " + std::to_string(*code));
    // The graphics mode is set up per process here: a new one takes over,
    // with the lock, once this one has ended cleanly (its engine stopped).
    if (const auto& again = app.start_again()) {
        std::vector<std::string> args{exe.value_or(arguments.empty() ? "" : arguments[0])};
        args.insert(args.end(), again->begin(), again->end());
        if (auto started = (*instance)->start_successor(args[0], args); !started)
            log_event(started.error().text);
    }
    return *code;
}
