// What the OpenGL of a GDK display is, found out without a GL context.
#pragma once

#include <gdk/gdk.h>

#include "platform/portable/compositing.h"

namespace tamri {

// Asks EGL on the display's own connection (X11 or Wayland) which driver it
// would render with. Costs loading that driver, which the web view loads on
// the same display right after anyway; the EGL display is left initialized
// for it. Facts it cannot tell stay empty.
GraphicsFacts read_graphics_facts(GdkDisplay* display);

}  // namespace tamri
