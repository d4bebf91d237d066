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

// The saved level: 1.0 when there is no folder or no file, or the file holds
// anything but a level within kMinZoom..kMaxZoom.
double read_saved_zoom(const std::optional<std::string>& data_dir);
// Replaces the saved level whole, so a start never reads one half written.
void save_zoom(const std::optional<std::string>& data_dir, double level);

}  // namespace tamri
