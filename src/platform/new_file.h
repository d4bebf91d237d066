// Creating a file that must not exist yet, so an update never writes into a
// file that someone else placed or opened first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "base/result.h"

namespace tamri {

// An open file made by create_new_file; closed when it goes. Errors carry the
// system's reason only; the caller names the file.
class NewFile {
  public:
    virtual ~NewFile() = default;
    virtual Result<void> write(std::span<const std::uint8_t> bytes) = 0;
    // Closes the file, reporting a failure that shows only at the end.
    virtual Result<void> finish() = 0;
};

// Fails with the system's reason when `path` exists, a link included.
Result<std::unique_ptr<NewFile>> create_new_file(const std::filesystem::path& path);

}  // namespace tamri
