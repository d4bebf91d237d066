// The application's own icon, compiled into the program.
#pragma once

#include <span>

namespace tamri {

// A 256 × 256 RGBA PNG; the window and the tray scale it as they need.
std::span<const unsigned char> app_icon_png();

}  // namespace tamri
