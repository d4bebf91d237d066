// What a window does when its web view's content process ends unasked: the
// first end reloads the page that was shown; another end soon after shows
// our own page with a "Reload" button, so a page that takes its process down
// every time it loads is not loaded over and over.
#pragma once

#include <chrono>
#include <optional>

namespace tamri {

enum class ContentProcessAction { reload_page, show_recovery_page };

class ContentProcessRecovery {
  public:
    using Clock = std::chrono::steady_clock;
    // An end this soon after the one before counts as the same fault.
    static constexpr std::chrono::seconds kRepeatWindow{60};

    // Called for each end the shell did not cause itself (ends it asks for,
    // to drop a page at once, never count).
    ContentProcessAction on_process_ended(Clock::time_point now);

  private:
    std::optional<Clock::time_point> last_end_;
};

}  // namespace tamri
