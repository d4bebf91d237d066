/*
 * Answers three events with one call each: closing hides the window, exit stops the engine, a
 * second start shows the window.
 */
#include "app/handlers.h"

#include "app/app.h"
#include "app/setup.h"
#include "engine/engine_slot.h"
#include "platform/window.h"

namespace tamri {

void handle_window_event(Window& window) {
    ignore(window.hide());
}

void handle_run_event(App& app) {
    stop_engine(app);
}

void on_second_instance(App& app, const std::vector<std::string>&, const std::string&) {
    show_main_window(app);
}

}  // namespace tamri
