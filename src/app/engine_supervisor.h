// Keeps the engine running for the life of the shell: the first start, the
// end of an engine that was not asked to end, and the restarts after it.
// Every start goes the same way: a fresh port and token, the launch, the
// readiness watch and the hand-off. While a restart waits, the window shows
// our page saying so; when the restarts stop, the page says why and offers
// "Restart" and "Open log folder". Everything here runs on the UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "engine/engine_launch.h"
#include "engine/restart_policy.h"
#include "platform/process.h"

namespace tamri {

class App;
class EngineEntry;
class Window;

class EngineSupervisor : public std::enable_shared_from_this<EngineSupervisor> {
  public:
    using StartWatcher = std::function<Result<void>(Window&, EngineLaunch)>;
    using Now = std::function<RestartPolicy::Clock::time_point()>;

    // Time before the one more try of a first start that failed unseen.
    static constexpr std::chrono::seconds kUnseenRetryDelay{30};

    // `unseen`: started with the window hidden (at sign-in), where no one
    // sees a first start fail; it is then tried once more by itself.
    EngineSupervisor(App& app, Window& window, StartWatcher start_watcher, Now now,
                     bool unseen = false);

    // The first start, from the setup sequence, on the port and with the
    // token it chose; its error is fatal.
    Result<void> start(std::uint16_t port, std::string token);
    // The user asked for a restart: the budget is full again, a waiting
    // restart goes now, and an engine that never answered is ended first,
    // off the UI thread; the new one starts once it has ended.
    void restart_now();
    // The window's web view lost a navigation of the shell's to `url` whose
    // request may have reached its server. When it was the hand-off to the
    // engine now running, its token may be spent, so the engine starts again
    // with a new one (soon after, from the event loop) and the window is
    // handed over to that; true then. False for any other address.
    bool navigation_lost(const std::string& url);

  private:
    // A restart: a fresh port and token, then as the first start. `first`:
    // a failure before the hand-off is shown and not restarted.
    Result<void> relaunch(bool first);
    Result<void> launch(bool first, std::uint16_t port, std::string token);
    // Ends the engine there is, if any (off the UI thread), and starts a new
    // one once it has ended, the window showing that it restarts.
    void start_over();
    void ended(const std::shared_ptr<EngineEntry>& entry, bool first, long pid, ProcessEnd end);
    // A first start failed: tried once more after kUnseenRetryDelay when no
    // one saw it fail.
    void first_start_failed();

    App& app_;
    Window& window_;
    StartWatcher start_watcher_;
    Now now_;
    bool unseen_retry_left_;
    RestartPolicy policy_;
    // Fresh starts after the web view lost the hand-off, which back off and
    // stop as the engine's own restarts do.
    RestartPolicy lost_hand_offs_;
    std::shared_ptr<EngineEntry> entry_;  // of the latest launch; none while one is retired
    // Counts launches; a restart scheduled before the latest one is moot.
    std::uint64_t launches_ = 0;
};

}  // namespace tamri
