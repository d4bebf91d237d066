// Where the engine lives and logs, per platform.
#pragma once

#include <optional>
#include <string_view>

namespace tamri {

#ifdef _WIN32
inline constexpr std::string_view kEngineFileName = "tamri-engine.exe";
// The log's place as the failure texts name it. As written inside a
// single-quoted script string: the page shows single backslashes. Not
// expanded: the user reads it as written.
inline constexpr std::optional<std::string_view> kFixedEngineLogHint =
    "%LOCALAPPDATA%\\\\Tamri\\\\logs\\\\tamri.log";
inline constexpr bool kEnvironmentIgnoresCase = true;
#else
inline constexpr std::string_view kEngineFileName = "tamri-engine";
// None: the texts name the log folder the shell really writes to.
inline constexpr std::optional<std::string_view> kFixedEngineLogHint = std::nullopt;
inline constexpr bool kEnvironmentIgnoresCase = false;
#endif

}  // namespace tamri
