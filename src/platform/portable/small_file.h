// Small files of the program's own state (a version, a level, a marker):
// read whole up to a cap, and replaced whole, so that a reader never sees
// half of one.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tamri {

// The file's bytes; none when it is missing, is no regular file (a pipe, a
// device), cannot be read or holds more than `max_bytes` (a file that long
// is not one of ours). Never waits.
std::optional<std::string> read_small_file(const std::filesystem::path& file,
                                           std::size_t max_bytes);

// Writes `content` to a new file beside `file` and renames it over `file`,
// making the folder (owner-only) first. On failure nothing new is left behind and the
// old file stays as it was.
Result<void> replace_file(const std::filesystem::path& file, std::string_view content);

}  // namespace tamri
