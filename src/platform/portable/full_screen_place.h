// A page's full screen and the window's kept place. The web view only says
// whether its page shows an element full screen; the window then covers its
// monitor for it, and the place the window keeps across starts stays the one
// it had before, so that a later start never opens at the size of a screen.
#pragma once

#include <optional>

#include "platform/portable/window_place.h"

namespace tamri {

enum class FullScreenStep {
    none,               // the window already is as the page asks
    enter,              // the window covers its monitor, without a frame
    leave,              // the window gets back the place and frame it had
    ask_page_to_leave,  // not on the screen: full screen is the page's only while it is
};

// What the window does when the page's full screen changes (or is told
// again): `shown` is whether the window is on the screen, shown and not
// minimised.
FullScreenStep full_screen_step(bool page_full_screen, bool window_full_screen, bool shown);

// The place the window had before it went full screen, for as long as it is.
class FullScreenPlace {
  public:
    // Went full screen from `before`. Told again while full screen (the page
    // shows another element), the first place stays: the window is at the
    // screen's size by then.
    void entered(const WindowPlace& before);
    // Left full screen: the place to go back to, none if it was not.
    std::optional<WindowPlace> left();
    bool active() const { return before_.has_value(); }
    // What the window keeps while it is at `now`.
    WindowPlace to_keep(const WindowPlace& now) const { return before_.value_or(now); }

  private:
    std::optional<WindowPlace> before_;
};

}  // namespace tamri
