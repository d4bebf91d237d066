// Watches the engine's port until it accepts a connection, then hands the
// main window over to the engine; or shows why it could not.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "engine/engine_launch.h"

namespace tamri {

class LoopbackPorts;
class Window;

inline constexpr std::chrono::milliseconds kProbeTimeout{300};
inline constexpr std::chrono::milliseconds kProbePause{250};
inline constexpr long long kWatchLimitSeconds = 179;  // give up once more have passed

// The watcher's view of the world, so its timing can be tested.
struct WatcherEnvironment {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::milliseconds)> sleep;
    std::function<bool(std::uint16_t port, std::chrono::milliseconds timeout)> probe;
};

std::string entry_address(std::uint16_t port, std::string_view token);
// The script that replaces the splash text and hides the bar.
std::string failure_script(std::string_view log_hint);

// Runs the whole watch on the calling thread.
void watch_engine(Window& window, EngineLaunch launch, const WatcherEnvironment& env,
                  std::string_view log_hint);

// Starts the watch on a thread of its own, never joined.
Result<void> start_readiness_watcher(Window& window, EngineLaunch launch, LoopbackPorts& ports);

}  // namespace tamri
