/*
 * Prepares the engine's program path and environment and starts it as a child process.
 * launch_engine takes the port and token from its caller, hands both to the child through
 * environment variables, and gives the token to the log sink as well so that it can be masked in
 * the output. The process lives in the application's engine slot, which is registered on the first
 * launch and filled again by later ones.
 */
#include "engine/engine_launch.h"

#include <array>
#include <filesystem>

#include "app/app.h"
#include "base/hex.h"
#include "base/utf8.h"
#include "base/utf8_path.h"
#include "engine/engine_log.h"
#include "engine/engine_slot.h"
#include "platform/loopback.h"
#include "platform/portable/shell_log.h"
#include "platform/process.h"
#include "platform/random.h"

namespace tamri {

std::uint16_t pick_engine_port(LoopbackPorts& ports) {
    // The counter is wider than a port so that it can step past the last one: in 16 bits, a range
    // ending at 65535 would wrap to 0 and never finish.
    for (std::uint32_t port = kFirstPreferredPort; port <= kLastPreferredPort; ++port) {
        if (ports.can_listen(static_cast<std::uint16_t>(port)))
            return static_cast<std::uint16_t>(port);
    }
    return ports.listen_any().value_or(kLastResortPort);
}

Result<std::string> make_access_token(RandomSource& random) {
    std::array<std::uint8_t, kTokenBytes> bytes{};
    // The buffer starts as zeros, so going on after a failed fill could produce a predictable
    // token.
    if (!random.fill(bytes)) return fail("random");
    return to_hex(bytes);
}

// An override that is not valid UTF-8 is passed over as if unset. An executable at /opt/app/shell
// gives /opt/app/engine/ plus the file name; a path without a folder part, or none at all, leaves
// just the bare file name.
std::string resolve_engine_path(const std::optional<std::string>& override_value,
                                const std::optional<std::string>& executable_path,
                                std::string_view engine_file_name) {
    if (override_value && is_valid_utf8(*override_value)) return *override_value;
    if (executable_path) {
        std::filesystem::path folder = utf8_path(*executable_path).parent_path();
        if (!folder.empty())
            return path_text(folder / utf8_path(kEngineFolder) / utf8_path(engine_file_name));
    }
    return std::string(engine_file_name);
}

namespace {

bool same_name(std::string_view a, std::string_view b, bool ignore_case) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (ignore_case) {
            // Folds ASCII letters only; bytes of other characters must match exactly.
            if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        }
        if (x != y) return false;
    }
    return true;
}

}  // namespace

// Inherited entries named like one of the five variables are dropped, not overwritten in place, so
// each of those names occurs once in the result. With names_ignore_case, an inherited
// "Tamri_Port=1" goes too.
std::vector<std::string> engine_environment(std::span<const std::string> inherited,
                                            std::uint16_t port, std::string_view token,
                                            long parent_pid, bool names_ignore_case) {
    const std::array<std::pair<std::string_view, std::string>, 5> overlay{{
        {"TAMRI_MODE", "desktop"},
        {"TAMRI_EDITION", "personal"},
        {"TAMRI_PORT", std::to_string(port)},
        {"TAMRI_DESKTOP_TOKEN", std::string(token)},
        {"TAMRI_PARENT_PID", std::to_string(parent_pid)},
    }};
    std::vector<std::string> env;
    env.reserve(inherited.size() + overlay.size());
    for (const std::string& entry : inherited) {
        // A leading '=' belongs to the name (Windows keeps per-drive folders so).
        std::size_t eq = entry.find('=', 1);
        // "=C:=C:\work" yields the name "=C:". An entry without a further '=' gives npos, and the
        // whole entry counts as its name.
        std::string_view name = std::string_view(entry).substr(0, eq);
        bool replaced = false;
        for (const auto& [key, value] : overlay)
            replaced = replaced || same_name(name, key, names_ignore_case);
        if (!replaced) env.push_back(entry);
    }
    for (const auto& [key, value] : overlay) env.push_back(std::string(key) + "=" + value);
    return env;
}

std::optional<long> launch_engine(App& app, std::uint16_t port, const std::string& token) {
    const AppFacts& facts = app.facts();
    std::string program =
        resolve_engine_path(facts.engine_override, facts.executable_path, facts.engine_file_name);
    std::vector<std::string> env = engine_environment(
        facts.environment, port, token, facts.process_id, facts.environment_ignores_case);
    // One slot for the life of the application; restarts fill it again.
    if (!app.engine_slot()) app.register_engine_slot(std::make_unique<EngineSlot>(nullptr));
    // The slot calls this function before launch returns, so capturing the locals by reference is
    // sound. It first ends any engine still in the slot, which can block for the stop grace and
    // kill wait, and after stop() it fails without spawning.
    auto pid = app.engine_slot()->launch([&] {
        return app.services().processes.spawn(program, env, engine_log_sink(facts.log_dir, token));
    });
    // A failed start is not reported here: the watcher shows it on the splash page.
    if (!pid) {
        log_event("engine did not start: " + pid.error().text);
        return std::nullopt;
    }
    log_event("engine started, pid " + std::to_string(*pid) + ": " + program);
    return *pid;
}

}  // namespace tamri
