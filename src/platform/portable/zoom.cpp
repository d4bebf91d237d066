#include "platform/portable/zoom.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <iterator>

#include "base/utf8_path.h"
#include "platform/portable/small_file.h"

namespace tamri {
namespace {

constexpr std::array<int, 17> kStepsPercent{25,  33,  50,  67,  75,  80,  90,  100, 110,
                                            125, 150, 175, 200, 250, 300, 400, 500};
// A level the web view reports back (a float) counts as on a step.
constexpr double kSlack = 0.001;
// Fractions that add up to a notch but for the rounding of their sum.
constexpr double kNotchSlack = 1e-9;
// More than enough to cross every step; keeps the sum a small number.
constexpr double kMaxPendingNotches = 2.0 * std::size(kStepsPercent);

}  // namespace

double next_zoom_step(double level) {
    for (int percent : kStepsPercent)
        if (percent / 100.0 > level + kSlack) return percent / 100.0;
    return kMaxZoom;
}

double previous_zoom_step(double level) {
    for (auto it = kStepsPercent.rbegin(); it != kStepsPercent.rend(); ++it)
        if (*it / 100.0 < level - kSlack) return *it / 100.0;
    return kMinZoom;
}

int ZoomWheel::turn(double notches) {
    if (!std::isfinite(notches) || notches == 0) return 0;
    // A turn back starts afresh: the part of a notch the other way is not
    // taken off this one.
    if ((notches < 0) != (pending_ < 0)) pending_ = 0;
    pending_ = std::clamp(pending_ + notches, -kMaxPendingNotches, kMaxPendingNotches);
    const double whole = std::trunc(pending_ + (pending_ < 0 ? -kNotchSlack : kNotchSlack));
    pending_ -= whole;
    return -static_cast<int>(whole);
}

double read_saved_zoom(const std::optional<std::string>& data_dir) {
    if (!data_dir) return 1.0;
    // A level is a few characters; anything as long as 32 is not ours.
    std::optional<std::string> text =
        read_small_file(utf8_path(*data_dir) / utf8_path(kZoomFileName), 31);
    if (!text) return 1.0;
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
    if (text->empty()) return 1.0;
    const char* end = text->data() + text->size();
    double level = 0;
    auto [rest, error] = std::from_chars(text->data(), end, level);
    if (error != std::errc{} || rest != end) return 1.0;
    if (!std::isfinite(level) || level < kMinZoom || level > kMaxZoom) return 1.0;
    return level;
}

void save_zoom(const std::optional<std::string>& data_dir, double level) {
    if (!data_dir) return;
    char text[32];
    auto [end, error] = std::to_chars(text, text + sizeof text, level);
    if (error != std::errc{}) return;
    // Best effort: a level that cannot be kept only means the next start is at 100 %.
    ignore(replace_file(utf8_path(*data_dir) / utf8_path(kZoomFileName),
                        std::string_view(text, static_cast<std::size_t>(end - text))));
}

}  // namespace tamri
