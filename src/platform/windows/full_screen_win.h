// A Win32 window made full screen by its host, as the web view leaves that
// to us: the window loses its caption and frame and covers the whole monitor
// it is on, and gets back its exact placement, maximised or not, and style
// when it leaves.
#pragma once

#include <windows.h>

#include "platform/portable/full_screen_place.h"

namespace tamri::win {

class WindowFullScreen {
  public:
    bool active() const { return place_.active(); }

    // Keeps `hwnd`'s placement and style, with `place` its place as the
    // saved place sees it, and covers its monitor. Nothing while active.
    void enter(HWND hwnd, const WindowPlace& place);
    // Gives `hwnd` back its style and placement. Nothing unless active.
    void leave(HWND hwnd);
    // Covers the monitor `hwnd` is on now, after a change of DPI, resolution
    // or monitors.
    static void cover_monitor(HWND hwnd);

    // The place to keep for a window now at `now`.
    WindowPlace place_to_keep(const WindowPlace& now) const { return place_.to_keep(now); }

  private:
    FullScreenPlace place_;
    WINDOWPLACEMENT placement_{};
    LONG_PTR style_ = 0;
};

}  // namespace tamri::win
