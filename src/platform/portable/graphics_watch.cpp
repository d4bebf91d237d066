/*
 * Two signs end in fire(), which gives its reason once and then disarms the watch: a second early
 * process failure, and a first-paint wait that runs out. That wait runs only with the splash
 * loaded, the window shown and nothing painted yet, whichever of the first two comes last. Hiding
 * the window or leaving the splash drops it, and the next one gets the full time.
 */
#include "platform/portable/graphics_watch.h"

namespace tamri {

GraphicsWatch::GraphicsWatch(GraphicsMode mode, Clock::time_point start)
    : armed_(mode == GraphicsMode::kDefault), start_(start) {}

std::optional<std::string_view> GraphicsWatch::fire(std::string_view why) {
    if (!armed_) return std::nullopt;
    armed_ = false;
    wait_started_.reset();
    return why;
}

std::optional<std::string_view> GraphicsWatch::process_failed(Clock::time_point now) {
    if (now - start_ >= kStartWindow) return std::nullopt;
    // Failures at 10 s and 50 s fire on the second; one at exactly 60 s is already too late to
    // count.
    if (++early_failures_ < 2) return std::nullopt;
    return fire(kProcessFailedTwiceReason);
}

void GraphicsWatch::start_wait(Clock::time_point now) {
    // A wait already running keeps its start, so repeated load or show events do not push the
    // deadline back.
    if (painted_ || !on_splash_ || !shown_ || wait_started_) return;
    wait_started_ = now;
}

void GraphicsWatch::splash_loaded(Clock::time_point now) {
    on_splash_ = true;
    start_wait(now);
}

void GraphicsWatch::splash_left() {
    on_splash_ = false;
    wait_started_.reset();
}

void GraphicsWatch::window_shown(Clock::time_point now) {
    shown_ = true;
    start_wait(now);
}

void GraphicsWatch::window_hidden() {
    shown_ = false;
    wait_started_.reset();
}

void GraphicsWatch::splash_painted() {
    painted_ = true;
    wait_started_.reset();
}

std::optional<GraphicsWatch::Clock::time_point> GraphicsWatch::paint_deadline() const {
    if (!armed_ || !wait_started_) return std::nullopt;
    return *wait_started_ + kFirstPaintWait;
}

std::optional<std::string_view> GraphicsWatch::check_paint(Clock::time_point now) {
    const std::optional<Clock::time_point> deadline = paint_deadline();
    if (!deadline || now < *deadline) return std::nullopt;
    return fire(kSplashPaintedNothingReason);
}

}  // namespace tamri
