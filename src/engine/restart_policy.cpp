#include "engine/restart_policy.h"

#include <algorithm>

namespace tamri {

std::optional<std::chrono::milliseconds> RestartPolicy::on_unexpected_end(Clock::time_point now) {
    // An engine that ran for a while before it ended starts the back-off
    // over; ends that come close together wait longer each time.
    run_ = last_end_ && now - *last_end_ < kWindow ? run_ + 1 : 1;
    last_end_ = now;
    while (!ends_.empty() && now - ends_.front() >= kWindow) ends_.pop_front();
    ends_.push_back(now);
    if (ends_.size() >= kMaxEnds) return std::nullopt;
    return kDelays[std::min(run_, kDelays.size()) - 1];
}

void RestartPolicy::reset() {
    ends_.clear();
    run_ = 0;
    last_end_.reset();
}

}  // namespace tamri
