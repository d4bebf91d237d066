// What the progress window says while an update package downloads.
#pragma once

#include <string>
#include <string_view>

#include "base/transfer_progress.h"

namespace tamri {

inline constexpr std::string_view kCancelButton = "Cancel";

// "Downloading Lumeno AI {version}…"
std::string downloading_text(std::string_view version);

}  // namespace tamri
