// When an engine that ended unasked is started again. Restarts back off, so
// an engine that keeps failing does not take the machine with it, and stop
// once it has ended too often in a short time: then the user decides.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>

namespace tamri {

class RestartPolicy {
  public:
    using Clock = std::chrono::steady_clock;
    // The wait before each restart of a run of ends, the last one repeated.
    static constexpr std::array<std::chrono::milliseconds, 3> kDelays{
        std::chrono::seconds(1), std::chrono::seconds(5), std::chrono::seconds(30)};
    // This many ends within kWindow stop the restarts.
    static constexpr std::size_t kMaxEnds = 3;
    static constexpr std::chrono::minutes kWindow{10};

    // Called for each unexpected end: the wait before the restart, or none
    // when the restarts stop here.
    std::optional<std::chrono::milliseconds> on_unexpected_end(Clock::time_point now);

    // The user asked for a restart: the ends so far no longer count.
    void reset();

  private:
    std::deque<Clock::time_point> ends_;  // within kWindow of the latest
    std::size_t run_ = 0;                 // ends each within kWindow of the one before
    std::optional<Clock::time_point> last_end_;
};

}  // namespace tamri
