// The kind of installer the program was packaged with.
#pragma once

#include <optional>
#include <string_view>

#include "base/result.h"

namespace tamri {

enum class InstallerKind { nsis, msi };

// "nsis", "msi"; "unknown" for a program without an installer kind.
std::string_view installer_kind_name(std::optional<InstallerKind> kind);

// "nsis", "msi", or "" for none.
Result<std::optional<InstallerKind>> parse_installer_kind(std::string_view name);

// The kind recorded in this program by its packaging.
std::optional<InstallerKind> this_build_installer_kind();

}  // namespace tamri
