// Where the main window was left: its normal (not maximised) rectangle and
// whether it was maximised, kept in a small file of the application data
// folder and restored at the next start, but only where it still fits the
// monitors connected then.
//
// Units are the platform's own (the window's frame origin in screen
// coordinates and the size the platform sets a window to); each platform
// writes and reads its own file, so they never meet another's.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamri {

inline constexpr const char* kWindowPlaceFileName = "window-place";
// Positions and sizes beyond this are no screen's: a file holding them was
// not written by us.
inline constexpr int kMaxPlaceCoordinate = 100000;
// How much of the title bar must lie on a monitor for the user to grab it.
inline constexpr int kUsableTitleBarWidth = 100;

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ScreenRect&) const = default;
};

struct WindowPlace {
    ScreenRect normal;  // the rectangle the window has when not maximised
    bool maximized = false;
    bool operator==(const WindowPlace&) const = default;
};

// What the platform knows of the screen when the window is made.
struct PlaceLimits {
    std::vector<ScreenRect> work_areas;  // one per connected monitor
    int min_width = 0;
    int min_height = 0;
    int title_bar_height = 0;
    // False where a program cannot place its own window (Wayland): only the
    // size and the maximised state are restored then.
    bool can_position = true;
};

// The one line the file holds; none for anything else, including a file of
// another version.
std::optional<WindowPlace> parse_window_place(std::string_view text);
std::string format_window_place(const WindowPlace& place);

// The place to restore `saved` to under `limits`, or none when the window
// should start at the default size and position: no monitor holds a usable
// part of its title bar any more. A restored window is sized within the
// minimum and the work area of the monitor it comes back to, and one that had
// to shrink is pulled wholly onto that monitor.
std::optional<WindowPlace> fit_window_place(const WindowPlace& saved, const PlaceLimits& limits);

// The saved place; none without a folder, a file, or one that parses.
std::optional<WindowPlace> read_saved_window_place(const std::optional<std::string>& data_dir);
// Replaces the saved place whole, so a start never reads one half written.
void save_window_place(const std::optional<std::string>& data_dir, const WindowPlace& place);

}  // namespace tamri
