// The engine process, or nothing, behind its own lock. Filled once at launch,
// emptied only by stop_engine.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>

namespace tamri {

class App;
class Process;

class EngineSlot {
  public:
    explicit EngineSlot(std::unique_ptr<Process> process);
    ~EngineSlot();

    // Terminates and waits for the process if the slot holds one, and leaves
    // it empty. The lock is held across both, so a second caller waits and
    // then finds nothing.
    void stop();
    bool holds_engine();

  private:
    std::mutex mutex_;
    std::unique_ptr<Process> process_;
};

// A killed process normally ends at once; only one stuck in the kernel (for
// example on a dead network file system) can outlast this. Waiting forever
// would hang Quit, so the shell gives up and exits.
inline constexpr std::chrono::milliseconds kEngineStopWait{5000};

// Ends the engine if there is one. Any thread, any number of times.
void stop_engine(App& app);

}  // namespace tamri
