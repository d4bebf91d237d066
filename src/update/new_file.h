// Creating files that must not exist yet.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "base/result.h"
#include "base/utf8_path.h"

namespace tamri {

using FileWriter = std::function<Result<void>(std::span<const std::uint8_t>)>;

// Creates `path` (failing when it exists) and hands `fill` a writer for its
// contents; the file is complete when this returns without error.
Result<void> write_new_file(const std::filesystem::path& path,
                            const std::function<Result<void>(const FileWriter&)>& fill);

}  // namespace tamri
