// The steps a native progress bar takes to follow progress states: a moving
// (marquee) bar while the total is unknown, a filled one otherwise, with the
// position changed only when it moved.
#pragma once

#include <optional>

namespace tamri {

class ProgressBarModel {
  public:
    static constexpr int kRange = 1000;  // positions 0 to kRange

    struct Steps {
        bool start_marquee = false;  // switch to the moving bar
        bool start_range = false;    // switch to the filled bar, range 0 to kRange
        std::optional<int> position;
    };

    // A new bar starts as a moving one.
    Steps show(std::optional<double> fraction);

  private:
    bool marquee_ = true;
    int position_ = -1;
};

}  // namespace tamri
