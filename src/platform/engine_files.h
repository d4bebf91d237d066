// Where the engine lives and logs, per platform.
#pragma once

#include <string_view>

namespace tamri {

#ifdef _WIN32
inline constexpr std::string_view kEngineFileName = "tamri-engine.exe";
// As written inside a single-quoted script string: the page shows single
// backslashes. Not expanded: the user reads it as written.
inline constexpr std::string_view kEngineLogHint = "%LOCALAPPDATA%\\\\Tamri\\\\logs\\\\tamri.log";
inline constexpr bool kEnvironmentIgnoresCase = true;
#else
inline constexpr std::string_view kEngineFileName = "tamri-engine";
inline constexpr std::string_view kEngineLogHint = "~/.local/state/Tamri/logs/tamri.log";
inline constexpr bool kEnvironmentIgnoresCase = false;
#endif

}  // namespace tamri
