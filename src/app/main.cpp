// Entry point: read the two facts that shape a start, assemble the services
// in their fixed order, run the event loop until an exit is requested.
#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/handlers.h"
#include "app/options.h"
#include "app/setup.h"
#include "config/identity.h"
#include "engine/engine_launch.h"
#include "platform/autostart.h"
#include "platform/dialogs.h"
#include "platform/engine_files.h"
#include "platform/loopback.h"
#include "platform/opener.h"
#include "platform/process.h"
#include "platform/process_info.h"
#include "platform/random.h"
#include "platform/shell.h"
#include "platform/tray.h"

namespace {

constexpr const char* kFatalMessage = "Lumeno AI Desktop could not start";

int fatal(const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", kFatalMessage, detail.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tamri;
    const std::vector<std::string> arguments(argv, argv + argc);
    const std::optional<std::string> exe = executable_path();
    const SetupOptions options = read_setup_options(arguments, exe);

    auto shell = make_system_shell(argc, argv);
    if (!shell) return fatal(shell.error().text);
    std::unique_ptr<Autostart> autostart =
        make_system_autostart({std::string(identity::kProductName),
                               exe.value_or(arguments.empty() ? "" : arguments[0]),
                               {std::string(kMinimizedArgument)}});
    std::unique_ptr<Opener> opener = make_system_opener();
    std::unique_ptr<Dialogs> dialogs = make_system_dialogs();
    std::unique_ptr<TrayService> tray = make_system_tray();

    AppFacts facts{
        .executable_path = exe,
        .engine_override = environment_variable(kEngineOverrideVariable),
        .data_dir = application_data_dir(identity::kIdentifier),
        .environment = environment_entries(),
        .launch_arguments = std::vector<std::string>(
            arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end()),
        .process_id = current_process_id(),
        .engine_file_name = std::string(kEngineFileName),
        .environment_ignores_case = kEnvironmentIgnoresCase,
    };
    App app(AppServices{**shell, *autostart, *opener, *dialogs, system_process_spawner(),
                        system_loopback_ports(), system_random(), *tray},
            std::move(facts));

    auto code = (*shell)->run([&] { return run_setup(app, options, system_setup_tasks(app)); },
                              [&] { handle_run_event(app); });
    if (!code) return fatal("setup failed: " + code.error().text);
    return *code;
}
