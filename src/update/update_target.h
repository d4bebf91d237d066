// The values of the running program that an update check is made for.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "update/installer_kind.h"

namespace tamri {

struct UpdateTarget {
    std::string current_version;  // SemVer text
    std::string target;           // "windows", "linux"
    std::string arch;             // "x86_64", "aarch64"
    std::optional<InstallerKind> installer_kind;
};

// This program: its version, system, processor and installer kind.
UpdateTarget this_build_update_target();

// The platform keys a static manifest is searched for, in order:
// "target-arch-kind" (only with an installer kind), then "target-arch".
std::vector<std::string> platform_keys(const UpdateTarget& target);

}  // namespace tamri
