// Page zoom: the steps that the zoom keys and Ctrl + wheel move through, and
// the level the window remembers across starts, kept in a small file of the
// application data folder.
#pragma once

#include <optional>
#include <string>

namespace tamri {

inline constexpr const char* kZoomFileName = "zoom";
inline constexpr double kMinZoom = 0.25;
inline constexpr double kMaxZoom = 5.0;

// The nearest step above (below) `level`, from any level, on or between
// steps; at the last step it stays there.
double next_zoom_step(double level);
double previous_zoom_step(double level);

// Ctrl + wheel in zoom steps: one step a notch. A wheel reports whole
// notches; a touchpad or a high-resolution wheel reports fractions of one,
// many an event, which are summed here until they make a notch.
class ZoomWheel {
  public:
    // `notches` downward (negative: upward, which zooms in). Answers the
    // steps completed: positive to zoom in, negative to zoom out.
    int turn(double notches);
    // The end of a scroll gesture: a part of a notch left over is dropped,
    // so it does not add to the next gesture.
    void stop() { pending_ = 0; }

  private:
    double pending_ = 0;  // notches not yet taken, downward
};

// The saved level: 1.0 when there is no folder or no file, or the file holds
// anything but a level within kMinZoom..kMaxZoom.
double read_saved_zoom(const std::optional<std::string>& data_dir);
// Replaces the saved level whole, so a start never reads one half written.
void save_zoom(const std::optional<std::string>& data_dir, double level);

}  // namespace tamri
