// How far a transfer has come, as a progress window shows it.
#pragma once

#include <cstdint>
#include <optional>

#include "base/progress_exchange.h"

namespace tamri {

// "{received} of {total}" in one unit chosen by the total (decimal units:
// bytes, kB, MB, GB), or the bytes received alone with a moving bar when
// the server sent no length.
ProgressState download_progress(std::uint64_t received, std::optional<std::uint64_t> total);

}  // namespace tamri
