#include "platform/portable/window_place.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "base/result.h"
#include "base/utf8_path.h"
#include "platform/portable/small_file.h"

namespace tamri {
namespace {

// The file's first field; a file of any other version is not read.
constexpr int kPlaceFileVersion = 1;

// Six integers, one space between each, an optional line end; nothing else.
std::optional<std::array<int, 6>> six_fields(std::string_view text) {
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    std::array<int, 6> fields{};
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            if (at == end || *at != ' ') return std::nullopt;
            ++at;
        }
        // from_chars takes no '+' and no spaces, and reports overflow.
        auto [rest, error] = std::from_chars(at, end, fields[i]);
        if (error != std::errc{}) return std::nullopt;
        at = rest;
    }
    if (at != end) return std::nullopt;
    return fields;
}

long long overlap(int a_start, int a_length, int b_start, int b_length) {
    const long long start = std::max<long long>(a_start, b_start);
    const long long stop = std::min<long long>(static_cast<long long>(a_start) + a_length,
                                               static_cast<long long>(b_start) + b_length);
    return std::max<long long>(0, stop - start);
}

// How much of the window's title bar can be grabbed on `area`: none unless
// the whole height of the bar is on it (a bar above the top edge cannot be
// reached), else the width it shares.
long long usable_title_bar(const ScreenRect& window, const ScreenRect& area, int bar_height) {
    if (window.y < area.y || static_cast<long long>(window.y) + bar_height >
                                 static_cast<long long>(area.y) + area.height)
        return 0;
    return overlap(window.x, window.width, area.x, area.width);
}

// Within the work area, but never below the minimum the window enforces.
int fit_length(int length, int area_length, int minimum) {
    return std::max(std::min(length, area_length), minimum);
}

}  // namespace

std::optional<WindowPlace> parse_window_place(std::string_view text) {
    auto fields = six_fields(text);
    if (!fields) return std::nullopt;
    const auto [version, x, y, width, height, maximized] = *fields;
    if (version != kPlaceFileVersion) return std::nullopt;
    if (x < -kMaxPlaceCoordinate || x > kMaxPlaceCoordinate || y < -kMaxPlaceCoordinate ||
        y > kMaxPlaceCoordinate)
        return std::nullopt;
    if (width <= 0 || height <= 0 || width > kMaxPlaceCoordinate || height > kMaxPlaceCoordinate)
        return std::nullopt;
    if (maximized != 0 && maximized != 1) return std::nullopt;
    return WindowPlace{{x, y, width, height}, maximized == 1};
}

std::string format_window_place(const WindowPlace& place) {
    const ScreenRect& r = place.normal;
    return std::to_string(kPlaceFileVersion) + " " + std::to_string(r.x) + " " +
           std::to_string(r.y) + " " + std::to_string(r.width) + " " + std::to_string(r.height) +
           " " + (place.maximized ? "1" : "0") + "\n";
}

std::optional<WindowPlace> fit_window_place(const WindowPlace& saved, const PlaceLimits& limits) {
    const ScreenRect& window = saved.normal;
    if (window.width <= 0 || window.height <= 0) return std::nullopt;

    if (!limits.can_position) {
        // The desktop places the window; only its size must still fit, on
        // the largest monitor, since which one it lands on is not ours to say.
        const ScreenRect* largest = nullptr;
        for (const ScreenRect& area : limits.work_areas)
            if (!largest || static_cast<long long>(area.width) * area.height >
                                static_cast<long long>(largest->width) * largest->height)
                largest = &area;
        WindowPlace fitted = saved;
        fitted.normal.x = fitted.normal.y = 0;
        if (largest) {
            fitted.normal.width = fit_length(window.width, largest->width, limits.min_width);
            fitted.normal.height = fit_length(window.height, largest->height, limits.min_height);
        } else {
            fitted.normal.width = std::max(window.width, limits.min_width);
            fitted.normal.height = std::max(window.height, limits.min_height);
        }
        return fitted;
    }

    // The monitor that holds most of the title bar, if any holds enough of it.
    const ScreenRect* home = nullptr;
    long long best = 0;
    const long long needed = std::min<long long>(kUsableTitleBarWidth, window.width);
    for (const ScreenRect& area : limits.work_areas) {
        const long long usable = usable_title_bar(window, area, limits.title_bar_height);
        if (usable >= needed && usable > best) {
            best = usable;
            home = &area;
        }
    }
    if (!home) return std::nullopt;

    WindowPlace fitted = saved;
    ScreenRect& r = fitted.normal;
    r.width = fit_length(window.width, home->width, limits.min_width);
    r.height = fit_length(window.height, home->height, limits.min_height);
    // A window that had to shrink was larger than this monitor (a lowered
    // resolution): it comes back whole onto it rather than hanging off.
    if (r.width < window.width)
        r.x = std::clamp(r.x, home->x, std::max(home->x, home->x + home->width - r.width));
    if (r.height < window.height)
        r.y = std::clamp(r.y, home->y, std::max(home->y, home->y + home->height - r.height));
    return fitted;
}

std::optional<WindowPlace> read_saved_window_place(const std::optional<std::string>& data_dir) {
    if (!data_dir) return std::nullopt;
    // The line is a few dozen characters; anything as long as 128 is not ours.
    auto text = read_small_file(utf8_path(*data_dir) / utf8_path(kWindowPlaceFileName), 127);
    if (!text) return std::nullopt;
    return parse_window_place(*text);
}

void save_window_place(const std::optional<std::string>& data_dir, const WindowPlace& place) {
    if (!data_dir) return;
    // Best effort: a place that cannot be kept only means the next start is
    // at the default place.
    ignore(replace_file(utf8_path(*data_dir) / utf8_path(kWindowPlaceFileName),
                        format_window_place(place)));
}

}  // namespace tamri
