#include "platform/portable/second_instance.h"

#include "config/identity.h"
#include "platform/portable/instance_payload.h"

namespace tamri {

HandOffOutcome hand_off_to_first_instance(HandOffTarget& target, std::string_view cwd,
                                          const std::vector<std::string>& args, const Sleep& sleep,
                                          const SecondInstanceTimings& timings) {
    for (int look = 0; look < timings.looks; ++look) {
        if (target.look())
            return target.send(kHandOffForm, encode_hand_off(cwd, args), timings.send_timeout);
        if (target.bring_forward_start_message()) return HandOffOutcome::message_brought_forward;
        sleep(timings.pause);
    }
    return HandOffOutcome::not_found;
}

std::optional<std::string> hand_off_failure_text(HandOffOutcome outcome) {
    const std::string running = std::string(identity::kProductName) + " is already running, but ";
    switch (outcome) {
        case HandOffOutcome::answered:
            return std::nullopt;
        case HandOffOutcome::not_found:
            return running + "it could not be reached: its hand-off channel is missing.";
        case HandOffOutcome::unanswered:
            return running + "it did not answer in time.";
        case HandOffOutcome::message_brought_forward:
            return std::string(identity::kProductName) +
                   " is already starting and waits for an answer to its message, which is now in "
                   "front.";
    }
    return std::nullopt;
}

}  // namespace tamri
