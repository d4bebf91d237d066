/*
 * Steps the zoom level along a fixed ladder and keeps the chosen level in a small text file in the
 * data folder. Reading falls back to 1.0 for whatever it cannot accept, and saving gives up
 * silently, so neither reports an error to the caller.
 */
#include "app/zoom.h"

#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/utf8_path.h"

namespace tamri {
namespace {

// Must stay in ascending order: both step functions return the first match of a one-way scan.
constexpr std::array<int, 17> kStepsPercent{25,  33,  50,  67,  75,  80,  90,  100, 110,
                                            125, 150, 175, 200, 250, 300, 400, 500};
// A level the web view reports back (a float) counts as on a step.
constexpr double kSlack = 0.001;

}  // namespace

double next_zoom_step(double level) {
    // The slack keeps a reported 1.0999999 from stepping to 1.1, where it already is; it goes to
    // 1.25.
    for (int percent : kStepsPercent)
        if (percent / 100.0 > level + kSlack) return percent / 100.0;
    return kMaxZoom;
}

double previous_zoom_step(double level) {
    for (auto it = kStepsPercent.rbegin(); it != kStepsPercent.rend(); ++it)
        if (*it / 100.0 < level - kSlack) return *it / 100.0;
    return kMinZoom;
}

double read_saved_zoom(const std::optional<std::string>& data_dir) {
    if (!data_dir) return 1.0;
    std::ifstream in(utf8_path(*data_dir) / utf8_path(kZoomFileName), std::ios::binary);
    if (!in) return 1.0;
    char buffer[32];
    in.read(buffer, sizeof buffer);
    const auto size = static_cast<std::size_t>(in.gcount());
    // A full buffer may be a cut-off longer file, so it is refused rather than parsed in part.
    if (size == 0 || size == sizeof buffer) return 1.0;
    std::size_t end = size;
    while (end > 0 && (buffer[end - 1] == '\n' || buffer[end - 1] == '\r')) --end;
    double level = 0;
    auto [rest, error] = std::from_chars(buffer, buffer + end, level);
    // The number must use up the whole text: "1.5x" is refused.
    if (error != std::errc{} || rest != buffer + end || end == 0) return 1.0;
    // NaN would slip through both range comparisons, hence the separate finite check.
    if (!std::isfinite(level) || level < kMinZoom || level > kMaxZoom) return 1.0;
    return level;
}

void save_zoom(const std::optional<std::string>& data_dir, double level) {
    if (!data_dir) return;
    namespace fs = std::filesystem;
    const fs::path folder = utf8_path(*data_dir);
    const fs::path file = folder / utf8_path(kZoomFileName);
    // Written beside the real file and renamed over it, so a failed write leaves the previously
    // saved level intact.
    const fs::path temp = folder / utf8_path(std::string(kZoomFileName) + ".new");
    std::error_code ec;
    fs::create_directories(folder, ec);
    char text[32];
    auto [end, error] = std::to_chars(text, text + sizeof text, level);
    if (error != std::errc{}) return;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return;
        out.write(text, end - text);
        out.close();
        // Buffered bytes may reach the disk only on close, so the stream is checked after it.
        if (!out) {
            fs::remove(temp, ec);
            return;
        }
    }
    fs::rename(temp, file, ec);
    if (ec) fs::remove(temp, ec);
}

}  // namespace tamri
