/*
 * Compares each progress state with what the bar last showed and returns only the changes to make.
 */
#include "base/progress_bar.h"

#include <algorithm>
#include <cmath>

namespace tamri {

ProgressBarModel::Steps ProgressBarModel::show(std::optional<double> fraction) {
    Steps steps;
    if (!fraction) {
        steps.start_marquee = !marquee_;
        marquee_ = true;
        // Matches no real position, so the next known fraction is sent even when it is 0.
        position_ = -1;
        return steps;
    }
    steps.start_range = marquee_;
    marquee_ = false;
    // NaN would pass through clamp and has no integer to round to.
    double clamped = std::isnan(*fraction) ? 0.0 : std::clamp(*fraction, 0.0, 1.0);
    int position = static_cast<int>(std::lround(clamped * kRange));
    if (position != position_) steps.position = position;
    position_ = position;
    return steps;
}

}  // namespace tamri
