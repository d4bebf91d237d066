// Which release counts as newer than the running version.
#pragma once

#include "base/semver.h"

namespace tamri {

// Strictly above by SemVer precedence, with build metadata deciding between
// otherwise equal versions (none ranks below some). Never a lower version.
inline bool is_newer_release(const SemVer& release, const SemVer& current) {
    return compare_versions(release, current) > 0;
}

}  // namespace tamri
