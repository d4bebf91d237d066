#include "engine/engine_log.h"

#include <cstdio>
#include <memory>

#include "base/secret_mask.h"
#include "base/utf8_path.h"
#include "platform/portable/rotating_log.h"
#include "platform/portable/shell_log.h"

namespace tamri {

OutputSink engine_log_sink(const std::optional<std::string>& log_dir, std::string token) {
    if (!log_dir) return nullptr;
    // One reading thread calls the sink, so the mask needs no lock of its own.
    struct State {
        State(const std::string& folder, std::string secret)
            : log(utf8_path(folder), kEngineLogName), mask(std::move(secret), kHiddenSecret) {}
        RotatingLog log;
        SecretMask mask;
    };
    auto state = std::make_shared<State>(*log_dir, std::move(token));
    return [state](std::string_view piece) {
        const std::string shown = piece.empty() ? state->mask.finish() : state->mask.feed(piece);
        if (shown.empty()) return;
        state->log.write(shown);
        // Also where it went before, for whoever started the shell from a
        // terminal; a program started from the desktop has nowhere to show it.
        std::fwrite(shown.data(), 1, shown.size(), stderr);
        std::fflush(stderr);
    };
}

}  // namespace tamri
