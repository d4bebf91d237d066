// The engine process, or nothing, behind its own lock. Filled once at launch,
// emptied only by stop_engine.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace tamri {

class App;
class Process;

class EngineSlot {
  public:
    explicit EngineSlot(std::unique_ptr<Process> process);
    ~EngineSlot();

    // Runs `on_end` on the UI thread when the engine ends while it is still
    // in the slot: an end after stop() took it out was asked for.
    void watch(std::function<void()> on_end);

    // Asks the engine to end, gives it kEngineStopGrace to do so, then kills
    // it; and leaves the slot empty. The lock is held throughout, so a
    // second caller waits and then finds nothing.
    void stop();
    bool holds_engine();

  private:
    std::mutex mutex_;
    std::unique_ptr<Process> process_;
};

// Time for the engine to save its work and end by itself once asked; Quit
// ends the shell within it.
inline constexpr std::chrono::milliseconds kEngineStopGrace{5000};
// A killed process normally ends at once; only one stuck in the kernel (for
// example on a dead network file system) can outlast this. Waiting forever
// would hang Quit, so the shell gives up and exits.
inline constexpr std::chrono::milliseconds kEngineKillWait{1000};

// Ends the engine if there is one. Any thread, any number of times.
void stop_engine(App& app);

}  // namespace tamri
