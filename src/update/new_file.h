// Creating files that must not exist yet.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "base/result.h"

namespace tamri {

using FileWriter = std::function<Result<void>(std::span<const std::uint8_t>)>;

// Creates `path` (failing when it exists) and hands `fill` a writer for its
// contents; the file is complete when this returns without error.
Result<void> write_new_file(const std::filesystem::path& path,
                            const std::function<Result<void>(const FileWriter&)>& fill);

// A UTF-8 text as a path, and back, the same on every system.
std::filesystem::path utf8_path(std::string_view text);
std::string path_text(const std::filesystem::path& path);

}  // namespace tamri
