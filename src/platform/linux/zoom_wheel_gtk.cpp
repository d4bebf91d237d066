#include "platform/linux/zoom_wheel_gtk.h"

#include <gtk/gtk.h>

namespace tamri {

std::optional<int> ctrl_wheel_zoom_steps(ZoomWheel& wheel, const GdkEventScroll& event) {
    if ((event.state & gtk_accelerator_get_default_mod_mask()) != GDK_CONTROL_MASK) {
        wheel.stop();  // whatever a gesture had gathered belongs to no zoom
        return std::nullopt;
    }
    switch (event.direction) {
        case GDK_SCROLL_UP:
            return wheel.turn(-1);
        case GDK_SCROLL_DOWN:
            return wheel.turn(1);
        case GDK_SCROLL_SMOOTH:
            // A touchpad ends its gesture with an event of no movement.
            if (event.is_stop) {
                wheel.stop();
                return 0;
            }
            return wheel.turn(event.delta_y);
        default:
            return 0;  // sideways: no zoom, and no sideways scroll either
    }
}

}  // namespace tamri
