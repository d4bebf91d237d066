#include "app/handlers.h"

#include "app/app.h"
#include "engine/engine_slot.h"
#include "platform/window.h"

namespace tamri {

void handle_window_event(Window& window) {
    ignore(window.hide());
}

void handle_run_event(App& app) {
    stop_engine(app);
}

}  // namespace tamri
