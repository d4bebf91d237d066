// The engine process, or nothing, behind its own lock. Filled at each launch
// (the first, and every restart), emptied when the engine ends by itself, when
// a restart replaces it, and for good by stop_engine.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "base/background.h"
#include "base/result.h"
#include "platform/process.h"

namespace tamri {

class App;

inline constexpr const char* kShellEnding = "the shell is ending";

class EngineSlot {
  public:
    explicit EngineSlot(std::unique_ptr<Process> process);
    ~EngineSlot();

    // Puts the process `spawn` starts into the empty slot and returns its
    // id; refused (kShellEnding) without starting anything once a stop has
    // begun, so no engine outlives a Quit. Spawns under the lock for that.
    Result<long> launch(const std::function<Result<std::unique_ptr<Process>>()>& spawn);

    // Runs `on_end` on the UI thread with how the engine ended when the
    // engine in the slot now ends while it is still there; it is then taken
    // out. An end after a stop or a retire took it out was asked for.
    void watch(std::function<void(ProcessEnd)> on_end);

    // Ends the engine as stop() does, but a later launch may fill the slot
    // again (a restart the user asked for). The ending runs through
    // `background`, then `done` runs there.
    void retire(const Background& background, std::function<void()> done);

    // Asks the engine to end, gives it kEngineStopGrace to do so, then kills
    // it; and leaves the slot empty for good. Launches are refused from the
    // call on; the ending itself runs through `background`, then `done`
    // runs there. A second stop waits until the first has finished and then
    // finds nothing; a stop never returns while an earlier one's `done` runs.
    void stop(const Background& background, std::function<void()> done);
    // The same on the calling thread, returning once the engine has ended.
    void stop();

    bool holds_engine();
    // Whether a stop has begun: the shell is ending.
    bool stopped();

  private:
    // Takes the engine out and ends it. The lock is let go meanwhile, so what
    // only looks at the slot (the UI thread) never waits for an engine's
    // grace; `ending_` keeps the endings one at a time all the same.
    void end(std::unique_lock<std::mutex>& lock, const std::function<void()>& done);

    std::mutex mutex_;
    std::condition_variable ending_done_;
    bool ending_ = false;
    std::unique_ptr<Process> process_;
    std::uint64_t generation_ = 0;  // which launch the process came from
    bool stopped_ = false;
};

// Time for the engine to save its work and end by itself once asked; Quit
// ends the shell within it.
inline constexpr std::chrono::milliseconds kEngineStopGrace{5000};
// A killed process normally ends at once; only one stuck in the kernel (for
// example on a dead network file system) can outlast this. Waiting forever
// would hang Quit, so the shell gives up and exits.
inline constexpr std::chrono::milliseconds kEngineKillWait{1000};

// Ends the engine if there is one, and keeps any other from starting. Any
// thread, any number of times; returns once the engine has ended.
void stop_engine(App& app);

}  // namespace tamri
