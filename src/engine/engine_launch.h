// Starting the engine: its port, its access token, where it lives and what
// it is told.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tamri {

class App;
class EngineEntry;
class LoopbackPorts;
class RandomSource;

inline constexpr std::uint16_t kFirstPreferredPort = 47821;
inline constexpr std::uint16_t kLastPreferredPort = 47830;
inline constexpr std::uint16_t kLastResortPort = 47900;
inline constexpr std::size_t kTokenBytes = 24;
inline constexpr std::string_view kEngineOverrideVariable = "TAMRI_ENGINE";
inline constexpr std::string_view kEngineFolder = "engine";

// What the readiness watcher needs to know about the launch.
struct EngineLaunch {
    std::uint16_t port = 0;
    std::string token;
    bool engine_started = false;
    long engine_pid = 0;  // when started: only its listener is the engine's
    // The way the window goes to the engine; closed when the engine ends.
    // Without one, the watcher keeps its own that nothing closes.
    std::shared_ptr<EngineEntry> entry;
};

// The first preferred port that can be listened on, else one the system
// assigns, else the last-resort port untested.
std::uint16_t pick_engine_port(LoopbackPorts& ports);

// 24 random bytes as 48 lower-case hex digits. Fails with "random".
Result<std::string> make_access_token(RandomSource& random);

// `override_value`: the raw TAMRI_ENGINE value, if set. `executable_path`:
// the shell's own path, if known. `engine_file_name` differs per platform.
std::string resolve_engine_path(const std::optional<std::string>& override_value,
                                const std::optional<std::string>& executable_path,
                                std::string_view engine_file_name);

// The inherited environment with the five engine variables set on top.
// Windows compares variable names without regard to case.
std::vector<std::string> engine_environment(std::span<const std::string> inherited,
                                            std::uint16_t port, std::string_view token,
                                            long parent_pid, bool names_ignore_case);

// Starts the engine into the engine slot, registering the slot at the first
// launch. Returns the engine's process id when the process was created.
std::optional<long> launch_engine(App& app, std::uint16_t port, const std::string& token);

}  // namespace tamri
