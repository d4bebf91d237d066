// A second start of the program: find the running instance's hand-off
// channel, tell it the command line and working directory, and leave. The
// caller ends the process with code 0 whatever happened.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamri {

struct SecondInstanceTimings {
    // About one second of looking, for a running instance that has its lock
    // but not yet its channel.
    int looks = 40;
    std::chrono::milliseconds pause{25};
    // A running instance that hangs costs the new one at most this.
    std::chrono::milliseconds send_timeout{10000};
};

enum class HandOffOutcome {
    not_found,
    answered,
    unanswered,
    // The running start shows a message before it takes hand-offs (on
    // Windows: the web view runtime missing or too old); it was brought to
    // the front instead.
    message_brought_forward,
};

// What a second start that gives up prints on its error stream, so a user
// who started it from a terminal learns why nothing appeared; nothing when
// the running shell answered.
std::optional<std::string> hand_off_failure_text(HandOffOutcome outcome);

// The running instance's channel, as the second instance sees it.
class HandOffTarget {
  public:
    virtual ~HandOffTarget() = default;
    // One look: true when the channel is there and ready to take the data.
    virtual bool look() = 0;
    // Sends after a successful look and waits for the answer, at most `timeout`.
    virtual HandOffOutcome send(std::uint32_t form, std::string_view data,
                                std::chrono::milliseconds timeout) = 0;
    // Brings the message that a running start without a channel shows the
    // user to the front: true when there is one, which will end that start
    // rather than let it take hand-offs.
    virtual bool bring_forward_start_message() = 0;
};

using Sleep = std::function<void(std::chrono::milliseconds)>;

// Looks up to `looks` times with a pause after each miss (also after the
// last one), then sends the current form once. A start message found on a
// miss ends the looking at once.
HandOffOutcome hand_off_to_first_instance(HandOffTarget& target, std::string_view cwd,
                                          const std::vector<std::string>& args, const Sleep& sleep,
                                          const SecondInstanceTimings& timings = {});

}  // namespace tamri
