// Watches the engine's port until the engine itself accepts a connection
// there, then hands the main window over to it; or shows why it could not.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "engine/engine_launch.h"
#include "platform/listener_owners.h"

namespace tamri {

class ListenerOwners;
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
    std::function<Result<std::vector<LoopbackListener>>(std::uint16_t port,
                                                        const std::vector<long>& candidates)>
        listeners;
    std::function<Result<std::vector<long>>(long pid)> process_tree;
};

// Whether what listens on the engine's port is the engine's own: something
// does, and every listener there is held by the engine or a process it
// started. Anything else may be a stranger that took the port, and must
// not be handed the window and its token. Where the system cannot name
// owners at all, a running engine is taken to hold what listens.
bool engine_holds_port(const std::vector<LoopbackListener>& listeners,
                       const std::vector<long>& engine_tree);

std::string entry_address(std::uint16_t port, std::string_view token);
// The script that replaces the splash text and hides the bar.
std::string failure_script(std::string_view log_hint);

// Runs the whole watch on the calling thread.
void watch_engine(Window& window, EngineLaunch launch, const WatcherEnvironment& env,
                  std::string_view log_hint);

// Starts the watch on a thread of its own, never joined. `log_hint` as
// for failure_script.
Result<void> start_readiness_watcher(Window& window, EngineLaunch launch, LoopbackPorts& ports,
                                     ListenerOwners& owners, std::string log_hint);

}  // namespace tamri
