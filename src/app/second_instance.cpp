/*
 * Looks for the first instance up to `timings.looks` times, sleeping after each miss, the last
 * included. The first hit gets a single send, whose outcome is returned even when it failed.
 */
#include "app/second_instance.h"

#include "app/instance_payload.h"

namespace tamri {

HandOffOutcome hand_off_to_first_instance(HandOffTarget& target, std::string_view cwd,
                                          const std::vector<std::string>& args, const Sleep& sleep,
                                          const SecondInstanceTimings& timings) {
    for (int look = 0; look < timings.looks; ++look) {
        if (target.look())
            return target.send(kHandOffForm, encode_hand_off(cwd, args), timings.send_timeout);
        sleep(timings.pause);
    }
    return HandOffOutcome::not_found;
}

}  // namespace tamri
