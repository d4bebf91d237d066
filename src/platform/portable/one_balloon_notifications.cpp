#include "platform/portable/one_balloon_notifications.h"

#include <utility>

namespace tamri {

void OneBalloonNotifications::offer(Key key, std::string title, std::string body,
                                    Clock::time_point now) {
    switch (rate_.offer(now)) {
        case NotificationRate::Offer::show:
            show_now(key, title, body);
            return;
        case NotificationRate::Offer::replace:
            if (held_) page_.closed(std::exchange(held_, std::nullopt)->key);
            [[fallthrough]];
        case NotificationRate::Offer::hold:
            held_ = Held{key, std::move(title), std::move(body)};
            schedule(now);
            return;
    }
}

void OneBalloonNotifications::show_now(Key key, const std::string& title, const std::string& body) {
    // One balloon at a time: the one it replaces is over for its page.
    if (std::optional<Key> before = std::exchange(showing_, std::nullopt)) page_.closed(*before);
    if (!desktop_.show(key, title, body)) {
        page_.closed(key);
        return;
    }
    showing_ = key;
}

void OneBalloonNotifications::schedule(Clock::time_point now) {
    const std::optional<Clock::time_point> at = rate_.release_at();
    if (!at) return;
    const auto wait = *at > now ? std::chrono::ceil<std::chrono::milliseconds>(*at - now)
                                : std::chrono::milliseconds(0);
    desktop_.wake_after(wait);
}

void OneBalloonNotifications::release(Clock::time_point now) {
    if (!held_) return;
    const NotificationRate::Release r = rate_.release(now);
    if (!r.show) {
        schedule(now);  // woken a moment early
        return;
    }
    Held next = std::move(*std::exchange(held_, std::nullopt));
    if (r.dropped) log_dropped_burst(r.dropped, true);
    show_now(next.key, next.title, next.body);
}

void OneBalloonNotifications::page_closed(Key key) {
    if (held_ && held_->key == key) {
        held_.reset();
        if (std::size_t dropped = rate_.forget_held()) log_dropped_burst(dropped, false);
        return;
    }
    if (showing_ != key) return;
    showing_.reset();
    desktop_.hide(key);
}

void OneBalloonNotifications::balloon_clicked(Key key) {
    if (showing_ != key) return;  // a notice of the shell's own, or one replaced
    showing_.reset();
    // A click takes the balloon away with it.
    page_.clicked(key);
    page_.closed(key);
}

void OneBalloonNotifications::balloon_gone(Key key) {
    if (showing_ != key) return;
    showing_.reset();
    page_.closed(key);
}

}  // namespace tamri
