#include "app/quit.h"

#include <atomic>
#include <memory>
#include <string>

#include "app/app.h"
#include "config/identity.h"
#include "engine/engine_slot.h"
#include "platform/portable/shell_log.h"
#include "platform/shell.h"
#include "platform/tray.h"
#include "platform/window.h"

namespace tamri {

void quit(App& app) {
    if (!app.begin_ending()) return;
    log_event("quit: stopping the engine");
    // The user is done with the window; the engine may take seconds yet.
    if (Window* window = app.main_window()) ignore(window->hide());
    stop_engine_then_exit(app);
}

void stop_engine_then_exit(App& app) {
    Shell& shell = app.services().shell;
    EngineSlot* slot = app.engine_slot();
    if (!slot) {
        shell.request_exit(0);
        return;
    }
    auto ended = std::make_shared<std::atomic<bool>>(false);
    // Only an engine that is slow to end is worth a word.
    shell.post_after(kStoppingNoticeDelay, [&app, ended] {
        if (!ended->load())
            app.services().tray.notify(std::string(identity::kProductName),
                                       std::string(kStoppingNoticeText));
    });
    slot->stop(app.background(), [&shell, ended] {
        ended->store(true);
        shell.request_exit(0);
    });
}

}  // namespace tamri
