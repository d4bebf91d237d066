// Extraction of an update archive into its own folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "base/result.h"

namespace tamri {

// The path an entry name stands for inside the target folder, both '/' and
// '\' taken as separators; empty for the folder itself. Names that are
// absolute, name a drive or stream (':'), or climb out of the folder are
// refused.
Result<std::filesystem::path> archive_entry_path(std::string_view name);

// Writes every entry of the ZIP `archive` into `folder`, which exists. The
// whole archive is refused, before anything is written, when an entry would
// land outside the folder or is a symbolic link. Files are created new, never
// overwritten.
Result<void> extract_archive(std::span<const std::uint8_t> archive,
                             const std::filesystem::path& folder);

}  // namespace tamri
