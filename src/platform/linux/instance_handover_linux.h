// The instance lock and its channel passed to the process that takes over
// from this one (a start again in the safe graphics mode): it inherits them
// across its start, so no other start ever finds the program missing, and
// hand-offs sent meanwhile wait in the channel until it answers them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/linux/unique_fd.h"

namespace tamri {

// Names the inherited descriptors for the new process: "<lock>,<second
// lock or -1>,<channel>". Removed from the environment as soon as it is read.
inline constexpr const char* kInstanceHandOverVariable = "TAMRI_INSTANCE_HANDOVER";

struct HandedInstance {
    UniqueFd lock;
    UniqueFd second_lock;  // may be empty
    UniqueFd channel;      // listening
    std::string channel_path;
};

// Starts `executable` with `args` (the program path first) and this
// process's environment, handing it the three descriptors (second_lock may
// be -1). Returns once it has started; nothing waits for it.
Result<void> start_instance_successor(const std::string& executable,
                                      const std::vector<std::string>& args, int lock,
                                      int second_lock, int channel);

// What is one descriptor of a lock handed over meant to be.
struct HandedPlace {
    std::string lock_path;
    std::string channel_path;
};

// In the new process: the descriptors that the variable names, when each is
// what it must be (the held lock file at one of `places`, the other lock at
// another, the listening socket at the first one's channel); they are then
// kept from any process this one starts. Nothing otherwise, or without the
// variable.
std::optional<HandedInstance> take_handed_instance(const std::vector<HandedPlace>& places);

}  // namespace tamri
