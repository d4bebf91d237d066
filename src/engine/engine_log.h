// Where the engine's output goes: engine.log in the log folder, rotated so
// it stays bounded, and the shell's own standard error, with the access token
// hidden in both should the engine print it.
#pragma once

#include <optional>
#include <string>

#include "platform/process.h"

namespace tamri {

// Null without a log folder: the engine then keeps the shell's own streams.
OutputSink engine_log_sink(const std::optional<std::string>& log_dir, std::string token);

}  // namespace tamri
