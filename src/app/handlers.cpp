#include "app/handlers.h"

#include "app/app.h"
#include "app/graphics_switch.h"
#include "app/setup.h"
#include "engine/engine_slot.h"
#include "platform/portable/graphics_mode.h"
#include "platform/window.h"

namespace tamri {

void handle_window_event(Window& window) {
    ignore(window.hide());
}

void handle_run_event(App& app) {
    stop_engine(app);
}

void on_second_instance(App& app, const std::vector<std::string>& args, const std::string&) {
    show_main_window(app);
    // The one argument that counts: the user wants the safe graphics mode
    // now, which a shell that paints with the GPU switches to.
    if (read_graphics_request(args) == GraphicsRequest::kSafe)
        switch_to_safe_graphics(app, kSafeGraphicsAskedFor, GraphicsSwitch::on_request);
}

}  // namespace tamri
