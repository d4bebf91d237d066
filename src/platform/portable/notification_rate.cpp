#include "platform/portable/notification_rate.h"

#include <string>
#include <utility>

#include "platform/portable/shell_log.h"

namespace tamri {

void NotificationRate::expire(Clock::time_point now) {
    while (!shown_.empty() && now - shown_.front() >= kSpan) shown_.pop_front();
}

NotificationRate::Offer NotificationRate::offer(Clock::time_point now) {
    expire(now);
    // One that waits keeps its place: a newer one never overtakes it.
    if (!held_ && shown_.size() < kShownPerSpan) {
        shown_.push_back(now);
        return Offer::show;
    }
    if (held_) {
        ++dropped_;
        return Offer::replace;
    }
    held_ = true;
    return Offer::hold;
}

std::optional<NotificationRate::Clock::time_point> NotificationRate::release_at() const {
    if (!held_) return std::nullopt;
    if (shown_.size() < kShownPerSpan) return Clock::time_point::min();
    return shown_[shown_.size() - kShownPerSpan] + kSpan;
}

NotificationRate::Release NotificationRate::release(Clock::time_point now) {
    expire(now);
    if (!held_ || shown_.size() >= kShownPerSpan) return {};
    held_ = false;
    shown_.push_back(now);
    return {true, std::exchange(dropped_, 0)};
}

std::size_t NotificationRate::forget_held() {
    held_ = false;
    return std::exchange(dropped_, 0);
}

void log_dropped_burst(std::size_t dropped, bool newest_shown) {
    log_event("page notifications: " + std::to_string(dropped) + " of a burst dropped" +
              (newest_shown ? ", the newest shown" : ""));
}

}  // namespace tamri
