// Where the engine's failure texts send the user to read the logs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "platform/engine_files.h"

namespace tamri {

// As written inside a single-quoted script string. Where the platform fixes
// the text (`fixed`), that text; otherwise the real log folder, with the
// home folder written "~" ("~/.local/state/<identifier>/logs/").
std::string engine_log_hint(const AppFacts& facts,
                            std::optional<std::string_view> fixed = kFixedEngineLogHint);

}  // namespace tamri
