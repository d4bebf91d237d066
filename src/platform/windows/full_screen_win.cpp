#include "platform/windows/full_screen_win.h"

namespace tamri::win {
namespace {

// Everything that frames a window.
constexpr LONG_PTR kFrameStyles = WS_OVERLAPPEDWINDOW;
// A maximised window is fitted to the work area again by the system whenever
// it sees fit: full screen is a plain window; the placement kept says
// whether it goes back maximised.
constexpr LONG_PTR kStateStyles = WS_MAXIMIZE | WS_MINIMIZE;

}  // namespace

void WindowFullScreen::enter(HWND hwnd, const WindowPlace& place) {
    if (active()) return;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (!GetWindowPlacement(hwnd, &placement)) return;
    placement_ = placement;
    style_ = GetWindowLongPtrW(hwnd, GWL_STYLE);
    place_.entered(place);
    SetWindowLongPtrW(hwnd, GWL_STYLE, style_ & ~(kFrameStyles | kStateStyles));
    cover_monitor(hwnd);
}

void WindowFullScreen::leave(HWND hwnd) {
    if (!place_.left()) return;
    // The state comes back with the placement, which maximises the window
    // over the work area of its monitor again.
    SetWindowLongPtrW(hwnd, GWL_STYLE, style_ & ~kStateStyles);
    SetWindowPlacement(hwnd, &placement_);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
}

void WindowFullScreen::cover_monitor(HWND hwnd) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info)) return;
    // The whole monitor, the taskbar's part too.
    const RECT& r = info.rcMonitor;
    SetWindowPos(hwnd, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
}

}  // namespace tamri::win
