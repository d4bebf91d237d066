// A Win32 window's place as the saved place sees it: the normal rectangle
// (the one a maximised or minimised window returns to) in workspace
// coordinates and physical pixels, as GetWindowPlacement and
// SetWindowPlacement speak them, and whether the window is maximised.
#pragma once

#include <windows.h>

#include "platform/portable/window_place.h"

namespace tamri::win {

// The monitors' work areas, in the coordinates of the normal rectangle, and
// the window's limits in physical pixels (`min_outer` is its minimum frame
// size at its DPI).
PlaceLimits place_limits(SIZE min_outer);

// Where `hwnd` is now. `maximize_pending`: it is to be maximised when first
// shown, which it has not been yet.
WindowPlace placement_of(HWND hwnd, bool maximize_pending);

// Gives the hidden `hwnd` the normal rectangle of `place`; showing it
// maximised is the caller's.
void set_normal_place(HWND hwnd, const WindowPlace& place);

}  // namespace tamri::win
