// Signs that the graphics driver breaks the web view, watched in the first
// moments of a start: the user of a window that shows nothing reaches no
// setting, so the shell switches to the safe graphics mode by itself. The
// window feeds this what its web view reports; the times come from the
// caller, so the rule holds the same on every platform.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "platform/portable/graphics_mode.h"

namespace tamri {

// Why the shell switches, for the log ("graphics: safe (<why>)") and the
// kept mode.
inline constexpr std::string_view kProcessFailedTwiceReason =
    "the page's process failed twice within a minute of the start";
inline constexpr std::string_view kSplashPaintedNothingReason =
    "the splash page painted nothing within 15 s";
inline constexpr std::string_view kSafeGraphicsFromRecoveryPage =
    "asked for on the page that offers a reload";

class GraphicsWatch {
  public:
    using Clock = std::chrono::steady_clock;
    // Process failures count only this soon after the start.
    static constexpr std::chrono::seconds kStartWindow{60};
    // How long our splash page may take to report its first painted frame,
    // from its load finishing while the window is shown.
    static constexpr std::chrono::seconds kFirstPaintWait{15};

    // A watch in the safe mode never asks for a switch.
    GraphicsWatch(GraphicsMode mode, Clock::time_point start);

    // Each call below returns why the shell should switch now, at most once
    // in the watch's life.

    // The web view's content or GPU process ended unasked.
    std::optional<std::string_view> process_failed(Clock::time_point now);

    // Our splash page finished loading, or the main frame left it.
    void splash_loaded(Clock::time_point now);
    void splash_left();
    // The window was shown or hidden: a hidden page paints nothing, so the
    // wait runs only while it is shown.
    void window_shown(Clock::time_point now);
    void window_hidden();
    // The splash page reported its first painted frame: the wait is over
    // for good.
    void splash_painted();

    // When the first-paint wait runs out, if one runs: the caller checks
    // then (a late check is fine, an early one finds nothing).
    std::optional<Clock::time_point> paint_deadline() const;
    std::optional<std::string_view> check_paint(Clock::time_point now);

  private:
    std::optional<std::string_view> fire(std::string_view why);
    void start_wait(Clock::time_point now);

    bool armed_;
    Clock::time_point start_;
    int early_failures_ = 0;
    bool painted_ = false;
    bool on_splash_ = false;
    bool shown_ = false;
    std::optional<Clock::time_point> wait_started_;
};

}  // namespace tamri
