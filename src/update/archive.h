// Extraction of an update archive into its own folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tamri {

// The path an entry name stands for inside the target folder, both '/' and
// '\' taken as separators; empty for the folder itself. Names that are
// absolute, name a drive or stream (':'), or climb out of the folder are
// refused, and so, as the packages are Windows', are parts that Windows
// takes for a device ("NUL", "aux.txt") or would write under another name
// (a trailing dot or space, which it drops).
Result<std::filesystem::path> archive_entry_path(std::string_view name);

// Writes every entry of the ZIP `archive` into `folder`, which exists. The
// whole archive is refused, before anything is written, when an entry's name
// is refused or the entry is a symbolic link. Files are created new, never
// overwritten. Gives the files written, relative to the folder, in the
// archive's order.
Result<std::vector<std::filesystem::path>> extract_archive(std::span<const std::uint8_t> archive,
                                                           const std::filesystem::path& folder);

}  // namespace tamri
