// What the progress window says while an update package downloads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/progress_exchange.h"

namespace tamri {

inline constexpr std::string_view kCancelButton = "Cancel";

// "Downloading Lumeno AI {version}…"
std::string downloading_text(std::string_view version);

// "{received} of {total}" in one unit chosen by the total (decimal units:
// bytes, kB, MB, GB), or the bytes received alone with a moving bar when
// the server sent no length.
ProgressState download_progress(std::uint64_t received, std::optional<std::uint64_t> total);

}  // namespace tamri
