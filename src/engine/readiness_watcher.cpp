#include "engine/readiness_watcher.h"

#include <system_error>
#include <thread>

#include "base/url.h"
#include "platform/engine_files.h"
#include "platform/loopback.h"
#include "platform/window.h"

namespace tamri {

std::string entry_address(std::uint16_t port, std::string_view token) {
    return "http://127.0.0.1:" + std::to_string(port) +
           "/desktop/enter?token=" + std::string(token);
}

std::string failure_script(std::string_view log_hint) {
    return "document.getElementById('msg').textContent = 'The Lumeno AI engine did not start. "
           "Log: " +
           std::string(log_hint) + "';document.querySelector('.bar').style.display = 'none';";
}

void watch_engine(Window& window, EngineLaunch launch, const WatcherEnvironment& env,
                  std::string_view log_hint) {
    if (launch.engine_started) {
        const auto start = env.now();
        while (std::chrono::duration_cast<std::chrono::seconds>(env.now() - start).count() <=
               kWatchLimitSeconds) {
            if (env.probe(launch.port, kProbeTimeout)) {
                // An address that does not parse leaves the splash page as it is.
                if (auto url = Url::parse(entry_address(launch.port, launch.token))) {
                    ignore(window.navigate(url->href()));
                }
                return;
            }
            env.sleep(kProbePause);
        }
    }
    ignore(window.eval_script(failure_script(log_hint)));
}

Result<void> start_readiness_watcher(Window& window, EngineLaunch launch, LoopbackPorts& ports) {
    try {
        std::thread([&window, &ports, launch = std::move(launch)]() mutable {
            WatcherEnvironment env{
                [] { return std::chrono::steady_clock::now(); },
                [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); },
                [&ports](std::uint16_t port, std::chrono::milliseconds timeout) {
                    return ports.probe(port, timeout);
                },
            };
            watch_engine(window, std::move(launch), env, kEngineLogHint);
        }).detach();
    } catch (const std::system_error& e) {
        return fail(std::string("readiness watcher thread: ") + e.what());
    }
    return {};
}

}  // namespace tamri
