// Versions of the Windows web view runtime, as its loader reports them: four
// dotted numbers, with a channel name after a space on preview channels
// ("131.0.2903.40", "133.0.3065.4 beta").
#pragma once

#include <optional>
#include <string_view>

namespace tamri {

// Below zero, zero or above zero as `a` is older than, the same as or newer
// than `b`; the channel name plays no part. Empty when either is no version.
std::optional<int> compare_runtime_versions(std::string_view a, std::string_view b);

// True only when `installed` is a version and an older one than `minimum`: a
// version that cannot be read is left for the runtime itself to judge.
bool runtime_too_old(std::string_view installed, std::string_view minimum);

}  // namespace tamri
