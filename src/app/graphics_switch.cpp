/*
 * Moves a running shell to the safe graphics mode in stages. The choice is kept first, then the
 * shell is asked to switch in place; failing that, the run ends and leaves App the arguments for
 * its successor.
 */
#include "app/graphics_switch.h"

#include <string>

#include "app/app.h"
#include "app/options.h"
#include "app/quit.h"
#include "config/identity.h"
#include "platform/portable/graphics_mode.h"
#include "platform/portable/shell_log.h"
#include "platform/shell.h"
#include "platform/window.h"

namespace tamri {

bool switch_to_safe_graphics(App& app, std::string_view why, GraphicsSwitch how) {
    if (app.graphics_mode() == GraphicsMode::kSafe || app.ending()) return false;
    const std::optional<std::string>& data_dir = app.facts().data_dir;
    if (how == GraphicsSwitch::by_itself) {
        if (!keep_switch_by_itself(data_dir, identity::kVersion, why)) {
            log_event("no switch to the safe graphics mode (" + std::string(why) +
                      "): the shell switches by itself once per version, or could not keep it");
            return false;
        }
    } else {
        // A request has no once-per-version limit, so nothing in this branch turns it down.
        keep_safe_graphics(data_dir, identity::kVersion, why);
    }
    // Set before the shell is asked, so a repeated call stops at the first check.
    app.set_graphics_mode(GraphicsMode::kSafe);
    log_event(graphics_log_line({GraphicsMode::kSafe, std::string(why)}));
    if (app.services().shell.switch_to_safe_graphics()) return true;
    // The mode is set up before the process's first web view: a new process
    // takes over, started once this one has ended cleanly, engine and all.
    if (!app.begin_ending()) return false;
    log_event("starting again in the safe graphics mode: stopping the engine");
    const Window* window = app.main_window();
    // A missing window counts as hidden. The arguments are stored before the exit begins, because
    // main reads them after the loop ends.
    app.ask_to_start_again(
        start_again_arguments(app.facts().launch_arguments, !window || !window->is_visible()));
    stop_engine_then_exit(app);
    return true;
}

std::vector<std::string> start_again_arguments(const std::vector<std::string>& arguments,
                                               bool window_hidden) {
    std::vector<std::string> kept;
    for (const std::string& a : arguments) {
        // The old minimized argument goes too: a shell started minimized whose window is now open
        // comes back visible, and one still hidden gets the argument once, not twice.
        if (a == kSafeGraphicsArgument || a == kNoSafeGraphicsArgument || a == kMinimizedArgument)
            continue;
        kept.push_back(a);
    }
    if (window_hidden) kept.emplace_back(kMinimizedArgument);
    return kept;
}

}  // namespace tamri
