/*
 * Polls the engine's port until it accepts a connection and its listeners belong to the engine's
 * process tree, then sends the window to the entry address. Owners are looked up only once a probe
 * succeeds. start_readiness_watcher binds the real clock, sleep and lookups into a
 * WatcherEnvironment, and watch_engine runs the loop against it on a detached thread. A launch
 * that failed, or a watch that runs out of time, ends with the failure text and buttons.
 */
#include "engine/readiness_watcher.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "base/url.h"
#include "engine/engine_entry.h"
#include "engine/engine_page.h"
#include "platform/loopback.h"
#include "platform/portable/shell_log.h"
#include "platform/window.h"

namespace tamri {

// The token goes into the query as it is, so it must already be fit for a URL.
std::string entry_address(std::uint16_t port, std::string_view token) {
    return "http://127.0.0.1:" + std::to_string(port) +
           "/desktop/enter?token=" + std::string(token);
}

std::string failure_script(std::string_view log_hint) {
    // The hint lands unescaped in a single-quoted literal, so quotes and backslashes in it must
    // come already escaped.
    return "document.getElementById('msg').textContent = 'The Lumeno AI engine did not start. "
           "Log: " +
           std::string(log_hint) + "';document.querySelector('.bar').style.display = 'none';";
}

// With the tree {40, 41}, listeners held by 41 and by 99 give false. The emptiness test is needed
// because all_of is true for an empty list.
bool engine_holds_port(const std::vector<LoopbackListener>& listeners,
                       const std::vector<long>& engine_tree) {
    auto in_tree = [&](long pid) {
        return std::find(engine_tree.begin(), engine_tree.end(), pid) != engine_tree.end();
    };
    // Where the system names no owners, acceptance by a running engine's
    // port is all that can be known.
    return !listeners.empty() && !engine_tree.empty() &&
           std::all_of(listeners.begin(), listeners.end(), [&](const LoopbackListener& l) {
               return l.owner_unknown || std::any_of(l.holders.begin(), l.holders.end(), in_tree);
           });
}

namespace {

// What cannot be told counts as a stranger: the watch goes on.
bool engine_listens(const EngineLaunch& launch, const WatcherEnvironment& env) {
    // Read afresh after each successful probe, so processes the engine has started since then
    // count too.
    auto tree = env.process_tree(launch.engine_pid);
    if (!tree) return false;
    auto listeners = env.listeners(launch.port, *tree);
    return listeners && engine_holds_port(*listeners, *tree);
}

}  // namespace

void watch_engine(Window& window, EngineLaunch launch, const WatcherEnvironment& env,
                  std::string_view log_hint) {
    if (launch.engine_started) {
        EngineEntry own_entry(window);
        EngineEntry& entry = launch.entry ? *launch.entry : own_entry;
        const auto start = env.now();
        // Whole seconds are compared: 179.9 s truncates to 179 and allows another round, 180 s
        // ends the watch.
        while (std::chrono::duration_cast<std::chrono::seconds>(env.now() - start).count() <=
               kWatchLimitSeconds) {
            // An engine that has ended was reported when it ended; its port
            // may be anyone's now.
            if (entry.closed()) return;
            // A stranger's listener is treated as no listener at all.
            if (env.probe(launch.port, kProbeTimeout) && engine_listens(launch, env)) {
                // An address that does not parse leaves the splash page as it is.
                if (auto url = Url::parse(entry_address(launch.port, launch.token))) {
                    if (entry.enter(url->href())) {
                        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            env.now() - start);
                        log_event("hand-off to port " + std::to_string(launch.port) + " after " +
                                  std::to_string(ms.count()) + " ms");
                    }
                }
                // Ends the watch even when enter() returned false, so the failure text below is
                // not shown.
                return;
            }
            env.sleep(kProbePause);
        }
    }
    log_event(launch.engine_started ? "error: the engine did not answer in time"
                                    : "error: the engine could not be started");
    ignore(window.eval_script(failure_script(log_hint)));
    ignore(window.eval_script(show_engine_actions_script()));
}

Result<void> start_readiness_watcher(Window& window, EngineLaunch launch, LoopbackPorts& ports,
                                     ListenerOwners& owners, std::string log_hint) {
    try {
        // The detached thread keeps references to window, ports and owners, which must outlive the
        // watch. The launch and the hint are moved in, so the view of the hint stays valid while
        // the lambda runs.
        std::thread([&window, &ports, &owners, launch = std::move(launch),
                     log_hint = std::move(log_hint)]() mutable {
            WatcherEnvironment env{
                [] { return std::chrono::steady_clock::now(); },
                [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); },
                [&ports](std::uint16_t port, std::chrono::milliseconds timeout) {
                    return ports.probe(port, timeout);
                },
                [&owners](std::uint16_t port, const std::vector<long>& candidates) {
                    return owners.listeners(port, candidates);
                },
                [&owners](long pid) { return owners.process_tree(pid); },
            };
            watch_engine(window, std::move(launch), env, log_hint);
        }).detach();
    } catch (const std::system_error& e) {
        return fail(std::string("readiness watcher thread: ") + e.what());
    }
    // Success means only that the thread started.
    return {};
}

}  // namespace tamri
