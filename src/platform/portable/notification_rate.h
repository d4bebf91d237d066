// How many of a page's notifications reach the desktop: a page that sends
// a burst must not bury the user's desktop under them. A few show at once;
// beyond that only the newest waits for its turn and the ones it replaces
// are dropped.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>

namespace tamri {

class NotificationRate {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kShownPerSpan = 3;
    static constexpr std::chrono::seconds kSpan{5};

    enum class Offer {
        show,     // now
        hold,     // the newest: shown at release_at(), unless a newer one replaces it
        replace,  // the newest, held in place of the one held before, which is dropped
    };
    Offer offer(Clock::time_point now);

    // When the one held may be shown; none when nothing is held.
    std::optional<Clock::time_point> release_at() const;

    // What ends a hold at `now` (at or after release_at()).
    struct Release {
        bool show = false;        // the one held goes to the desktop now
        std::size_t dropped = 0;  // of this burst, said once when it ends
    };
    Release release(Clock::time_point now);

    // The page closed the one held before it was shown: the burst ends with
    // nothing of it shown; returns how many it dropped before.
    std::size_t forget_held();

  private:
    void expire(Clock::time_point now);

    std::deque<Clock::time_point> shown_;  // within the last span, oldest first
    bool held_ = false;
    std::size_t dropped_ = 0;
};

// Said once per burst, in shell.log: how many of it never reached the desktop.
void log_dropped_burst(std::size_t dropped, bool newest_shown);

}  // namespace tamri
