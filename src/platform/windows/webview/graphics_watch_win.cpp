/*
 * Feeds load, visibility, paint and process-failure events to watch_ and hands any reason it
 * returns to on_switch_. Reasons come from two places: a failed process, and a paint check run
 * when the window's timer fires. Load, visibility and paint events can change the paint deadline,
 * so each ends in update_timer, which sets the timer anew.
 */
#include "platform/windows/webview/graphics_watch_win.h"

#include <algorithm>

#include "config/pages.h"

namespace tamri::win {

WindowGraphicsWatch::WindowGraphicsWatch(GraphicsMode mode, Switch on_switch)
    : watch_(mode, GraphicsWatch::Clock::now()), on_switch_(std::move(on_switch)) {}

WindowGraphicsWatch::~WindowGraphicsWatch() {
    if (timing_) KillTimer(window_, timer_id());
}

void WindowGraphicsWatch::process_failed() {
    follow(watch_.process_failed(GraphicsWatch::Clock::now()));
}

void WindowGraphicsWatch::loaded(const std::string& url, bool success) {
    if (success && url == splash_page_url()) watch_.splash_loaded(GraphicsWatch::Clock::now());
    update_timer();
}

void WindowGraphicsWatch::leaving_for(const std::string& url) {
    if (url != splash_page_url()) watch_.splash_left();
    update_timer();
}

void WindowGraphicsWatch::showing_changed(bool showing) {
    if (showing)
        watch_.window_shown(GraphicsWatch::Clock::now());
    else
        watch_.window_hidden();
    update_timer();
}

void WindowGraphicsWatch::splash_painted() {
    watch_.splash_painted();
    update_timer();
}

void CALLBACK WindowGraphicsWatch::on_timer(HWND window, UINT, UINT_PTR id, DWORD) {
    // A window timer repeats until killed, so it is stopped first and timing_ cleared to match.
    KillTimer(window, id);
    auto* self = reinterpret_cast<WindowGraphicsWatch*>(id);
    self->timing_ = false;
    // A timer may come a little early: the watch then finds nothing yet,
    // and the timer is set again for what is left.
    self->follow(self->watch_.check_paint(GraphicsWatch::Clock::now()));
    self->update_timer();
}

void WindowGraphicsWatch::follow(std::optional<std::string_view> why) {
    if (why && on_switch_) on_switch_(*why);
}

void WindowGraphicsWatch::update_timer() {
    if (timing_) KillTimer(window_, timer_id());
    timing_ = false;
    const std::optional<GraphicsWatch::Clock::time_point> deadline = watch_.paint_deadline();
    if (!deadline || !window_) return;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*deadline - GraphicsWatch::Clock::now());
    // With 0.4 ms left, rounding up gives 1 and the floor then raises it to USER_TIMER_MINIMUM. A
    // deadline already past gives a negative count, which would wrap in the cast to UINT.
    const auto ms = std::max<std::chrono::milliseconds::rep>(left.count(), USER_TIMER_MINIMUM);
    timing_ = SetTimer(window_, timer_id(), static_cast<UINT>(ms), &on_timer) != 0;
}

}  // namespace tamri::win
