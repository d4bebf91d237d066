// Ctrl + wheel over the web view, read from GDK's scroll events.
#pragma once

#include <gdk/gdk.h>

#include <optional>

#include "platform/portable/zoom.h"

namespace tamri {

// None when the event is not a Ctrl + wheel, which the page then scrolls
// with; otherwise the zoom steps it completes (positive: in), counting the
// smooth deltas of a touchpad towards whole notches.
std::optional<int> ctrl_wheel_zoom_steps(ZoomWheel& wheel, const GdkEventScroll& event);

}  // namespace tamri
