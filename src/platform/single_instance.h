// One running instance per user session. The first start holds the instance
// lock for its whole life and receives hand-offs; a later start hands its
// command line and working directory to it and ends.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/portable/instance_payload.h"
#include "platform/portable/second_instance.h"

namespace tamri {

struct InstanceListenerTimings {
    // A peer that connected must have sent its whole hand-off by then.
    std::chrono::milliseconds read_deadline{5000};
    // How long the answer waits for the callback to have run on the UI
    // thread; the sender gives up after its own 10 s anyway.
    std::chrono::milliseconds handled_wait{10000};
};

// Held by the first instance; releasing it (or the process ending in any
// way) lets the next start become the first.
class InstanceLock {
  public:
    using OnHandOff = std::function<void(HandOff)>;
    // Runs a task on the UI thread; callable from any thread.
    using Post = std::function<void(std::function<void()>)>;

    virtual ~InstanceLock() = default;

    // Starts receiving hand-offs. Connections are served side by side on a
    // thread of the lock's own, each against deadlines of its own, so a slow
    // or silent peer never delays another nor holds the UI thread; each
    // hand-off is handed to `on_hand_off` through `post`, and its sender is
    // answered once the callback has returned (or after handled_wait).
    // Call once; stops when the lock is destroyed.
    virtual Result<void> listen(OnHandOff on_hand_off, Post post,
                                InstanceListenerTimings timings = {}) = 0;

    // Starts `executable` with `args` (the program path first) as the
    // instance that takes over from this one, as this process ends: the new
    // process inherits the lock and its channel, so no start in between
    // finds the program missing, and hand-offs sent meanwhile wait for it.
    // This lock takes no hand-offs any more, whatever the outcome.
    virtual Result<void> start_successor(const std::string& executable,
                                         const std::vector<std::string>& args) = 0;
};

// A lock when this is the first instance, nothing when another one runs,
// an error when neither can be told.
Result<std::unique_ptr<InstanceLock>> acquire_instance(std::string_view identifier);

// The second instance's part: finds the running instance's channel and hands
// it this process's working directory and `args` (the program path first).
// The caller ignores the outcome and ends with code 0.
HandOffOutcome hand_off_to_running_instance(std::string_view identifier,
                                            const std::vector<std::string>& args,
                                            const SecondInstanceTimings& timings = {});

}  // namespace tamri
