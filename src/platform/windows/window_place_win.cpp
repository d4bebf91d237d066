#include "platform/windows/window_place_win.h"

#include <vector>

namespace tamri::win {
namespace {

// The normal rectangle is in workspace coordinates, which start at the
// primary monitor's work area: they differ from screen coordinates by a
// taskbar on the top or left edge.
POINT workspace_offset() {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    if (!primary || !GetMonitorInfoW(primary, &info)) return {0, 0};
    return {info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top};
}

BOOL CALLBACK add_work_area(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info)) {
        const RECT& r = info.rcWork;
        reinterpret_cast<std::vector<ScreenRect>*>(data)->push_back(
            {r.left, r.top, r.right - r.left, r.bottom - r.top});
    }
    return TRUE;
}

}  // namespace

PlaceLimits place_limits(SIZE min_outer) {
    PlaceLimits limits{.min_width = min_outer.cx,
                       .min_height = min_outer.cy,
                       .title_bar_height = GetSystemMetrics(SM_CYCAPTION) +
                                           GetSystemMetrics(SM_CYSIZEFRAME) +
                                           GetSystemMetrics(SM_CXPADDEDBORDER),
                       .can_position = true};
    EnumDisplayMonitors(nullptr, nullptr, &add_work_area,
                        reinterpret_cast<LPARAM>(&limits.work_areas));
    const POINT offset = workspace_offset();
    for (ScreenRect& area : limits.work_areas) {
        area.x -= offset.x;
        area.y -= offset.y;
    }
    return limits;
}

WindowPlace placement_of(HWND hwnd, bool maximize_pending) {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    GetWindowPlacement(hwnd, &wp);
    const RECT& r = wp.rcNormalPosition;
    // A minimised window keeps whether it comes back maximised.
    const bool maximized = maximize_pending || IsZoomed(hwnd) ||
                           (IsIconic(hwnd) && (wp.flags & WPF_RESTORETOMAXIMIZED));
    return {{r.left, r.top, r.right - r.left, r.bottom - r.top}, maximized};
}

void set_normal_place(HWND hwnd, const WindowPlace& place) {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    if (!GetWindowPlacement(hwnd, &wp)) return;
    const ScreenRect& r = place.normal;
    wp.rcNormalPosition = {r.x, r.y, r.x + r.width, r.y + r.height};
    wp.showCmd = SW_HIDE;  // shown by the caller, when its content is ready
    wp.flags = 0;
    SetWindowPlacement(hwnd, &wp);
}

}  // namespace tamri::win
