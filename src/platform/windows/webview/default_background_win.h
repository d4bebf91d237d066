// The colour the web view paints before any page of its own.
#pragma once

#include "config/pages.h"

namespace tamri::win {

// Tells web views made from now on in this process to paint `color` until a
// page paints. The browser reads it from the process environment when it
// starts; the controller's own colour property comes only after the
// controller exists and can leave one white frame before it.
void set_default_web_view_background(RgbColor color);

}  // namespace tamri::win
