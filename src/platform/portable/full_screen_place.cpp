#include "platform/portable/full_screen_place.h"

#include <utility>

namespace tamri {

FullScreenStep full_screen_step(bool page_full_screen, bool window_full_screen, bool shown) {
    if (!page_full_screen) return window_full_screen ? FullScreenStep::leave : FullScreenStep::none;
    if (window_full_screen) return FullScreenStep::none;
    // A page cannot fill a screen it is not on; coming back, the window is
    // as it was.
    return shown ? FullScreenStep::enter : FullScreenStep::ask_page_to_leave;
}

void FullScreenPlace::entered(const WindowPlace& before) {
    if (!before_) before_ = before;
}

std::optional<WindowPlace> FullScreenPlace::left() {
    return std::exchange(before_, std::nullopt);
}

}  // namespace tamri
